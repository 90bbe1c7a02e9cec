// The vector families of the VHS row kernel (AVX2, AVX-512) and the plane
// memory they work in.
//
// Contract of the vector row kernels (same as scanline_glitch_row):
//   Reads:  `params` and the row as it is on entry; every sample is taken
//           into per-column planes before the first pixel is written, so
//           these planes are the row's private source copy.
//   Writes: the width * 3 bytes of the row; bytes behind them are kept.
//   Assumes: rows of at least width * 3 bytes and a width of at most
//           VHS_MAX_WIDTH (vhs_row.h); anything else goes to the definition,
//           which tests and refuses it exactly as before. The planes live
//           in `scratch`, at least vhs_vector_scratch_bytes(width) bytes of
//           the calling thread, never in the kernel's frame: a row runs on
//           the caller's own thread too, whose stack may be small. The
//           processor runs the family.
#pragma once

#include <cstdint>
#include <span>

#include "engine/vhs/vhs_row.h"

namespace morvelan {

// A row's planes: red, green and blue samples by source column, then noise
// and tear draws by output column.
inline constexpr uint64_t VHS_PLANE_COUNT = 5;
// Each plane is padded to whole blocks of this many columns.
inline constexpr uint64_t VHS_PLANE_LANES = 16;

constexpr uint64_t vhs_plane_stride(uint64_t width) {
    return (width + VHS_PLANE_LANES - 1) / VHS_PLANE_LANES * VHS_PLANE_LANES;
}

// The scratch a vector kernel needs for rows of `width` pixels, at most
// VHS_MAX_WIDTH (wider rows are refused before any scratch is read).
constexpr uint64_t vhs_vector_scratch_bytes(uint64_t width) {
    return VHS_PLANE_COUNT * vhs_plane_stride(width);
}

#if defined(__x86_64__)
void scanline_glitch_row_avx2(const VhsParams& params, uint64_t row_index, std::span<uint8_t> row,
                              std::span<uint8_t> scratch);
void scanline_glitch_row_avx512(const VhsParams& params, uint64_t row_index, std::span<uint8_t> row,
                                std::span<uint8_t> scratch);
#endif

}  // namespace morvelan
