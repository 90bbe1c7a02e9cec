#include "engine/vhs_look.h"

#include "platform/internal_failure.h"

namespace morvelan {

void apply_vhs_look(std::span<uint8_t>, uint32_t, uint32_t) {
    MF_CHECK(false, "the VHS look is not built yet");
}

}  // namespace morvelan
