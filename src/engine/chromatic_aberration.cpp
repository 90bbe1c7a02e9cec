#include "engine/chromatic_aberration.h"

#include "platform/internal_failure.h"

namespace morvelan {

void apply_chromatic_aberration(std::span<uint8_t>, uint32_t, uint32_t, int32_t) {
    MF_CHECK(false, "the chromatic-aberration pass is not built yet");
}

}  // namespace morvelan
