// The scalar definition of the VHS row, scanline_glitch_row, and the row
// parameters and per-row set-up that every kernel family shares.
//
// Contract of scanline_glitch_row:
//   Reads:  `params` (bands, tear zone, width, chroma offset, three curves)
//           and a private copy of the whole row (in `row_copy`) taken before
//           the first pixel, so no pixel samples a value already rewritten in
//           this row.
//   Writes: bytes 3x .. 3x + 2 of the row for x < min(width, row length / 3);
//           bytes behind the last such pixel are left as they are.
//   Assumes: row y of the image, y being the low 32 bits of row_index read as
//           signed; curves whose entries keep every stage within 0 .. 255
//           (the tape curves do, so no stage clamps). Every sample position is
//           checked against the row length, and a width above 2^31 is refused
//           by the column clamp before the row is copied; both as internal
//           failures.
// The vector families (vhs_row_vector.h) give the same bytes and fall back
// to this definition for the rows they do not take.
#pragma once

#include <cstdint>
#include <span>

#include "engine/common/byte_curve.h"
#include "engine/vhs/vhs_setup.h"

namespace morvelan {

// Per-row noise is seeded from (row index + 1) XOR this, so the result does
// not depend on how rows are spread over threads.
inline constexpr uint32_t VHS_ROW_SEED = 987654321u;

// The columns of a row are signed 32-bit, so no row is wider than this; the
// column clamp refuses wider ones.
inline constexpr uint64_t VHS_MAX_WIDTH = uint64_t{1} << 31;

// Read-only set-up shared by every row; all of it outlives the pass.
struct VhsParams {
    std::span<const VhsBand> vhs_bands;
    const int32_t& tear_start_row;
    const int32_t& tear_shift;
    const uint32_t& width;
    const int32_t& chroma_offset;
    const ByteCurve& vhs_curve_r;
    const ByteCurve& vhs_curve_g;
    const ByteCurve& vhs_curve_b;
};

// What the bands and the tear zone make of one row: its sideways shift and
// its level (140 in a band, else 128).
struct VhsRowSetting {
    int32_t shift;
    int32_t base;
};
VhsRowSetting vhs_row_setting(const VhsParams& params, int32_t y);

// Everything a row decides before its first pixel: shift and level, whether
// it lies in the tear zone, whether it is a scanline row, and the seed of its
// noise generator.
struct VhsRowStart {
    VhsRowSetting setting;
    bool in_tear_zone;
    bool scanline;
    uint32_t state;
};
VhsRowStart vhs_row_start(const VhsParams& params, uint64_t row_index);

// Clamps a sample column to 0 .. max_column. The columns of a row are
// signed 32-bit, so an image wider than 2^31 has a negative max_column and
// is refused here as an internal failure.
int32_t clamp_column(int64_t column, int32_t max_column);

// Rewrites one row (normally width * 3 bytes) in place, as the contract
// above says. The row's private copy goes into `row_copy`, which holds at
// least the row's length (checked) unless the row is refused or has no pixel.
void scanline_glitch_row(const VhsParams& params, uint64_t row_index, std::span<uint8_t> row,
                         std::span<uint8_t> row_copy);

// The same with a copy of its own, allocated for the row.
void scanline_glitch_row(const VhsParams& params, uint64_t row_index, std::span<uint8_t> row);

}  // namespace morvelan
