// The fixed numbers of the VHS row: tone, scanline, tear and noise weights,
// written once for the definition and the vector kernels. All Q10 factors
// are out of 1024.
#pragma once

#include <cstdint>

namespace morvelan {

// Partial desaturation: d = (VHS_KEEP_COLOR * c + VHS_TAKE_LUMA * l) >> 10
// keeps most of the channel value c and mixes in some of the luma l.
inline constexpr uint32_t VHS_KEEP_COLOR = 666;
inline constexpr uint32_t VHS_TAKE_LUMA = 358;
static_assert(VHS_KEEP_COLOR + VHS_TAKE_LUMA == 1024, "desaturation keeps the level");

// Contrast about 0.8 around 128: e = ((VHS_CONTRAST * d - VHS_CONTRAST_OFFSET)
// >> 10) + base, signed, so the offset is the contrast at the pivot 128.
inline constexpr int32_t VHS_CONTRAST = 819;
inline constexpr int32_t VHS_CONTRAST_OFFSET = 104832;
static_assert(VHS_CONTRAST_OFFSET == VHS_CONTRAST * 128, "contrast pivots on 128");

// Scanline rows keep (VHS_SCANLINE_KEEP * e) >> 10, about 15 % of the value.
inline constexpr uint32_t VHS_SCANLINE_KEEP = 154;

// A tear-zone pixel adds t = (state >> 24) % VHS_TEAR_NOISE_RANGE, 0 .. 89,
// to half its value.
inline constexpr uint32_t VHS_TEAR_NOISE_RANGE = 90;

// Every pixel ends as (VHS_KEEP_IMAGE * e + VHS_NOISE_WEIGHT * n) >> 10 with
// the noise byte n = state >> 24.
inline constexpr uint32_t VHS_KEEP_IMAGE = 942;
inline constexpr uint32_t VHS_NOISE_WEIGHT = 82;
static_assert(VHS_KEEP_IMAGE + VHS_NOISE_WEIGHT == 1024, "the noise mix keeps the level");

}  // namespace morvelan
