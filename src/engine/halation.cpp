#include "engine/halation.h"

#include "platform/internal_failure.h"

namespace morvelan {

void apply_halation(std::span<uint8_t>, uint32_t, uint32_t, const FilmParams&) {
    MF_CHECK(false, "the halation pass is not built yet");
}

}  // namespace morvelan
