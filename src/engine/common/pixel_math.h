// Luma and the noise generator: small integer helpers shared by the pixel passes.
#pragma once

#include <cstdint>

namespace morvelan {

// Rec. 601 luma in Q10 on 8-bit values.
constexpr uint32_t luma(uint32_t r, uint32_t g, uint32_t b) {
    return (306 * r + 601 * g + 117 * b) >> 10;
}

// The 32-bit linear congruential noise generator of grain, VHS noise and
// bands: state * LCG_MULTIPLIER + LCG_INCREMENT (mod 2^32) per step.
inline constexpr uint32_t LCG_MULTIPLIER = 1664525u;
inline constexpr uint32_t LCG_INCREMENT = 1013904223u;

constexpr uint32_t lcg_next(uint32_t state) { return state * LCG_MULTIPLIER + LCG_INCREMENT; }

}  // namespace morvelan
