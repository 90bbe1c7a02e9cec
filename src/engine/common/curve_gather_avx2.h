// Eight 256-entry byte-curve look-ups at once with AVX2, for the vector
// kernel families.
#pragma once

#if defined(__x86_64__)

#include "engine/common/x86_intrinsics.h"

#include "engine/common/byte_curve.h"
#include "engine/common/x86_targets.h"

namespace morvelan {

// Reads: the curve, only the aligned dwords holding the entries (byte
// offsets 0..252 from its start, so no read leaves the table).
// Returns: curve[idx] in each dword lane.
// Assumes: every lane of `idx` is 0..255; the caller runs with AVX2.
MORVELAN_TARGET_AVX2 inline __m256i gather_curve8(const ByteCurve& curve, __m256i idx) {
    const __m256i three = _mm256_set1_epi32(3);
    const __m256i word = _mm256_i32gather_epi32(reinterpret_cast<const int*>(curve.data()),
                                                _mm256_andnot_si256(three, idx), 1);
    const __m256i shift = _mm256_slli_epi32(_mm256_and_si256(idx, three), 3);
    return _mm256_and_si256(_mm256_srlv_epi32(word, shift), _mm256_set1_epi32(0xFF));
}

}  // namespace morvelan

#endif
