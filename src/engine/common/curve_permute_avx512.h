// Sixty-four 256-entry byte-curve look-ups at once with AVX-512 VBMI byte
// permutes, for the vector kernel families.
#pragma once

#if defined(__x86_64__)

#include "engine/common/x86_intrinsics.h"

#include "engine/common/byte_curve.h"
#include "engine/common/x86_targets.h"

namespace morvelan {

// A whole curve in four registers of 64 entries each.
struct CurveVectors {
    __m512i q0, q1, q2, q3;
};

MORVELAN_TARGET_AVX512 inline CurveVectors load_curve_vectors(const ByteCurve& curve) {
    const uint8_t* c = curve.data();
    return {_mm512_loadu_si512(c), _mm512_loadu_si512(c + 64), _mm512_loadu_si512(c + 128),
            _mm512_loadu_si512(c + 192)};
}

// curve[idx] for each of 64 bytes: two 128-entry permutes, picked by bit 7.
MORVELAN_TARGET_AVX512 inline __m512i lookup_curve64(const CurveVectors& curve, __m512i idx) {
    const __mmask64 upper = _mm512_movepi8_mask(idx);
    const __m512i lo = _mm512_permutex2var_epi8(curve.q0, idx, curve.q1);
    const __m512i hi = _mm512_permutex2var_epi8(curve.q2, idx, curve.q3);
    return _mm512_mask_blend_epi8(upper, lo, hi);
}

}  // namespace morvelan

#endif
