// The AVX-512 family of the VHS row kernel (F, BW, VL and VBMI byte
// permutes; contract in vhs_row_vector.h): the curve look-ups of 64
// unclamped columns at a time by permutes, then the shared plane stages
// (vhs_row_planes.h).
#include "engine/vhs/vhs_row_vector.h"

#if defined(__x86_64__)

#include "engine/common/x86_intrinsics.h"

#include "engine/common/curve_permute_avx512.h"
#include "engine/common/rgb_split_avx512.h"
#include "engine/common/x86_targets.h"
#include "engine/vhs/vhs_row_planes.h"

namespace morvelan {
namespace {

using vhs_planes::Planes;

constexpr uint64_t BLOCK = 64;

// Curve values of channel `channel` of the 64 pixels starting at `pixels`.
template <int channel>
MORVELAN_TARGET_AVX512 __attribute__((always_inline)) inline __m512i curve_of_channel(const uint8_t* pixels,
                                                                                      const CurveVectors& curve) {
    const __m512i bytes = split_rgb_channel64<channel>(_mm512_loadu_si512(pixels), _mm512_loadu_si512(pixels + 64),
                                                       _mm512_loadu_si512(pixels + 128));
    return lookup_curve64(curve, bytes);
}

MORVELAN_TARGET_AVX512 void sample_planes_avx512(const VhsParams& params, const uint8_t* row, uint64_t width,
                                                 const Planes& planes) {
    const CurveVectors curves[3] = {load_curve_vectors(params.vhs_curve_r), load_curve_vectors(params.vhs_curve_g),
                                    load_curve_vectors(params.vhs_curve_b)};
    vhs_planes::sample_planes_in_blocks<BLOCK>(
        params, row, width, planes, [&](uint8_t* plane, const uint8_t* pixels, auto channel) MORVELAN_TARGET_AVX512 {
            _mm512_storeu_si512(plane, curve_of_channel<decltype(channel)::value>(pixels, curves[channel]));
        });
}

}  // namespace

MORVELAN_DEFINE_VHS_ROW_KERNEL(scanline_glitch_row_avx512, MORVELAN_TARGET_AVX512, sample_planes_avx512)

}  // namespace morvelan

#endif  // __x86_64__
