// A reproducible RGB test image of LCG noise.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/common/pixel_math.h"

namespace morvelan {

inline std::vector<uint8_t> noise_image(uint32_t width, uint32_t height, uint32_t seed) {
    std::vector<uint8_t> pixels(uint64_t{width} * height * 3);
    uint32_t state = seed;
    for (uint8_t& byte : pixels) {
        state = lcg_next(state);
        byte = static_cast<uint8_t>(state >> 24);
    }
    return pixels;
}

}  // namespace morvelan
