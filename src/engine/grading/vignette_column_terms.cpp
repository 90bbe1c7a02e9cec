// The vignette's per-column terms for the vector grading kernels.
#include "engine/grading/vignette_column_terms.h"

#include "engine/common/saturating.h"

namespace morvelan {

std::vector<uint64_t> vignette_column_terms(const GradeParams& p) {
    // Rounds the width up to a multiple of the padding in 64-bit arithmetic; for example width 100
    // gives 128 entries, the last 28 left at 0.
    const uint64_t padded =
        (uint64_t{p.width} + VECTOR_COLUMN_PADDING - 1) / VECTOR_COLUMN_PADDING * VECTOR_COLUMN_PADDING;
    std::vector<uint64_t> terms(padded, 0);
    for (uint32_t x = 0; x < p.width; ++x) {
        const float dx = static_cast<float>(x) - p.vignette_center_x;
        terms[x] = sat_u64(dx * dx) * p.vignette_scale;
    }
    return terms;
}

}  // namespace morvelan
