#include "engine/grade_image.h"

#include "platform/internal_failure.h"

namespace morvelan {

void grade_image(std::span<uint8_t>, uint32_t, uint32_t, const FilmParams&) {
    MF_CHECK(false, "the grading pass is not built yet");
}

}  // namespace morvelan
