// The VHS row pass: every image row is resampled with its band or tear
// shift and chroma offsets, run through the tape curves, partly desaturated,
// darkened into scanlines on alternate row pairs and covered with noise.
#pragma once

#include <cstdint>
#include <span>

#include "engine/common/byte_curve.h"
#include "engine/vhs_setup.h"
#include "platform/cpu_features.h"

namespace morvelan {

// Per-row noise is seeded from (row index + 1) XOR this, so the result does
// not depend on how rows are spread over threads.
inline constexpr uint32_t VHS_ROW_SEED = 987654321u;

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

// Clamps a sample column to 0 .. max_column. The columns of a row are
// signed 32-bit, so an image wider than 2^31 has a negative max_column and
// is refused here as an internal failure.
int32_t clamp_column(int64_t column, int32_t max_column);

// Rewrites one row (normally width * 3 bytes) in place; see the contract in
// vhs_row.cpp. The row's private copy goes into `row_copy`, which holds at
// least the row's length (checked) unless the row is refused or has no pixel.
void scanline_glitch_row(const VhsParams& params, uint64_t row_index, std::span<uint8_t> row,
                         std::span<uint8_t> row_copy);

// The same with a copy of its own, allocated for the row.
void scanline_glitch_row(const VhsParams& params, uint64_t row_index, std::span<uint8_t> row);

// Runs the row kernel of `family` (same bytes as scanline_glitch_row) over
// every row of `buffer` on the worker pool; the processor must run `family`.
// The rows' scratch is taken per thread before the pass, so a failed
// allocation leaves every row as it was. Width 0 is refused by the row split
// before any row is touched.
void scanline_glitch(std::span<uint8_t> buffer, uint32_t width, const VhsParams& params, KernelFamily family);

}  // namespace morvelan
