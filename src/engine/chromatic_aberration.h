// The chromatic-aberration pass: red sampled radially outward, blue inward,
// from a copy of the image; green untouched.
#pragma once

#include <cstdint>
#include <span>

namespace morvelan {

// Assumes aberration_px > 0, width and height non-zero, and a buffer of
// width * height * 3 bytes.
void apply_chromatic_aberration(std::span<uint8_t> buffer, uint32_t width, uint32_t height,
                                int32_t aberration_px);

}  // namespace morvelan
