// AVX2 narrowing that keeps lane order, for the vector kernel families.
#pragma once

#if defined(__x86_64__)

#include "engine/common/x86_intrinsics.h"

#include "engine/common/x86_targets.h"

namespace morvelan {

// Sixteen dwords (`lo` then `hi`, each below 2^16) to sixteen words in the
// same order: packus interleaves the 128-bit halves, the permute undoes it.
MORVELAN_TARGET_AVX2 inline __m256i pack_dwords_in_order(__m256i lo, __m256i hi) {
    return _mm256_permute4x64_epi64(_mm256_packus_epi32(lo, hi), 0xD8);
}

}  // namespace morvelan

#endif
