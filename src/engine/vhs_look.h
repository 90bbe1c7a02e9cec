// The VHS look: tape curves, chroma offsets, tracking bands, a tear zone,
// scanlines and noise, in one row pass.
#pragma once

#include <cstdint>
#include <span>

namespace morvelan {

// `buffer` is width * height * 3 bytes; width 0 is refused by the row split.
void apply_vhs_look(std::span<uint8_t> buffer, uint32_t width, uint32_t height);

}  // namespace morvelan
