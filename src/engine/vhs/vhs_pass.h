// The VHS row pass: every image row is resampled with its band or tear
// shift and chroma offsets, run through the tape curves, partly desaturated,
// darkened into scanlines on alternate row pairs and covered with noise.
#pragma once

#include <cstdint>
#include <span>

#include "engine/vhs/vhs_row.h"
#include "platform/cpu_features.h"

namespace morvelan {

// Runs the row kernel of `family` (same bytes as scanline_glitch_row) over
// every row of `buffer` on the worker pool; the processor must run `family`.
// The rows' scratch is taken before the first row, for the threads that the
// pass runs on, so a failed allocation leaves every row as it was. Width 0
// is refused by the row split before any row is touched.
void scanline_glitch(std::span<uint8_t> buffer, uint32_t width, const VhsParams& params, KernelFamily family);

}  // namespace morvelan
