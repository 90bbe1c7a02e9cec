// Small integer helpers shared by the pixel passes.
#pragma once

#include <cstdint>

namespace morvelan {

// Rec. 601 luma in Q10 on 8-bit values.
constexpr uint32_t luma(uint32_t r, uint32_t g, uint32_t b) {
    return (306 * r + 601 * g + 117 * b) >> 10;
}

// One step of the 32-bit linear congruential noise generator.
constexpr uint32_t lcg_next(uint32_t state) { return state * 1664525u + 1013904223u; }

}  // namespace morvelan
