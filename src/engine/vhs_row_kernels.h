// Vector forms of the VHS row kernel, one per kernel family. Each gives the
// same bytes as scanline_glitch_row, which stays the definition and serves
// the scalar family, short rows and widths above 2^31.
#pragma once

#include <cstdint>
#include <span>

#include "engine/vhs_row.h"
#include "platform/cpu_features.h"

namespace morvelan {

using VhsRowFn = void (*)(const VhsParams& params, uint64_t row_index, std::span<uint8_t> row);

// The kernel of `family`; the processor must support the family.
VhsRowFn vhs_row_kernel(KernelFamily family);

}  // namespace morvelan
