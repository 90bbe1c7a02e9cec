// The VHS row kernel of each kernel family, and the scratch it takes: the
// vector families (vhs_row_vector.h) where the processor has them, else the
// definition scanline_glitch_row, which also serves short rows and widths
// above 2^31. Every family gives the definition's bytes.
#pragma once

#include <cstdint>
#include <span>

#include "engine/vhs/vhs_row.h"
#include "platform/cpu_features.h"

namespace morvelan {

// `scratch` is memory of the calling thread, at least
// vhs_row_scratch_bytes(family, width) bytes; the kernel keeps nothing in it
// from one row to the next.
using VhsRowFn = void (*)(const VhsParams& params, uint64_t row_index, std::span<uint8_t> row,
                          std::span<uint8_t> scratch);

// The kernel of `family`; the processor must support the family.
VhsRowFn vhs_row_kernel(KernelFamily family);

// The scratch the kernel of `family` needs for rows of width * 3 bytes: the
// definition's row copy, or the vector kernels' planes. Widths above 2^31
// need none: every kernel refuses them before it reads its scratch.
uint64_t vhs_row_scratch_bytes(KernelFamily family, uint64_t width);

}  // namespace morvelan
