// Splitting 64 RGB pixels into one byte vector per channel with AVX-512 VBMI
// byte permutes, for the vector kernel families.
#pragma once

#if defined(__x86_64__)

#include "engine/common/x86_intrinsics.h"

#include <cstdint>

#include "engine/common/x86_targets.h"

namespace morvelan {

// Byte i of channel c is byte 3i + c of the 192 loaded bytes. Positions
// below 128 come from a two-table permute of the first two vectors, the rest
// (lanes in high_mask) from a permute of the third.
struct RgbSplitIndices {
    alignas(64) uint8_t low[64];
    alignas(64) uint8_t high[64];
    uint64_t high_mask;
};

constexpr RgbSplitIndices rgb_split_indices(int channel) {
    RgbSplitIndices split{};
    for (int i = 0; i < 64; ++i) {
        const int position = 3 * i + channel;
        split.low[i] = static_cast<uint8_t>(position & 127);
        split.high[i] = static_cast<uint8_t>(position & 63);
        if (position >= 128) split.high_mask |= uint64_t{1} << i;
    }
    return split;
}

template <int channel>
inline constexpr RgbSplitIndices RGB_SPLIT_INDICES = rgb_split_indices(channel);

// Channel `channel` (0 red, 1 green, 2 blue) of the 64 pixels whose 192
// bytes are in0, in1 and in2, in pixel order.
template <int channel>
MORVELAN_TARGET_AVX512 inline __m512i split_rgb_channel64(__m512i in0, __m512i in1, __m512i in2) {
    static_assert(0 <= channel && channel < 3);
    const RgbSplitIndices& split = RGB_SPLIT_INDICES<channel>;
    constexpr __mmask64 high_mask = RGB_SPLIT_INDICES<channel>.high_mask;
    const __m512i low = _mm512_permutex2var_epi8(in0, _mm512_load_si512(split.low), in1);
    return _mm512_mask_permutexvar_epi8(low, high_mask, _mm512_load_si512(split.high), in2);
}

}  // namespace morvelan

#endif
