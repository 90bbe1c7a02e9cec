// The registry of the VHS row kernel families (contract in vhs_row_kernels.h).
#include "engine/vhs/vhs_row_kernels.h"

#include "engine/vhs/vhs_row_vector.h"

namespace morvelan {

// Non-x86 builds and the scalar family fall through to the definition scanline_glitch_row, so
// every family yields a kernel giving the same bytes.
VhsRowFn vhs_row_kernel(KernelFamily family) {
    switch (family) {
#if defined(__x86_64__)
        case KernelFamily::avx512: return scanline_glitch_row_avx512;
        case KernelFamily::avx2: return scanline_glitch_row_avx2;
#else
        case KernelFamily::avx512:
        case KernelFamily::avx2: break;
#endif
        case KernelFamily::scalar: break;
    }
    return scanline_glitch_row;
}

uint64_t vhs_row_scratch_bytes(KernelFamily family, uint64_t width) {
    if (width > VHS_MAX_WIDTH) return 0;
    // Compares with the definition's pointer: it needs a 3 * width row copy, while vector kernels
    // need five padded planes, e.g. width 100 gives 5 * 112 = 560.
    if (vhs_row_kernel(family) == static_cast<VhsRowFn>(scanline_glitch_row)) return 3 * width;
    return vhs_vector_scratch_bytes(width);
}

}  // namespace morvelan
