// The AVX2 family of the VHS row kernel (contract in vhs_row_vector.h): the
// curve look-ups of 16 unclamped columns at a time by byte shuffles and
// dword gathers, then the shared plane stages (vhs_row_planes.h).
#include "engine/vhs/vhs_row_vector.h"

#if defined(__x86_64__)

#include "engine/common/x86_intrinsics.h"

#include "engine/common/byte_curve.h"
#include "engine/common/curve_gather_avx2.h"
#include "engine/common/pack_avx2.h"
#include "engine/common/x86_targets.h"
#include "engine/vhs/vhs_row_planes.h"

namespace morvelan {
namespace {

using vhs_planes::Planes;

constexpr uint64_t BLOCK = 16;

// Byte shuffles that pick channel c of 16 RGB pixels out of three 16-byte
// loads, one shuffle per load; 0x80 yields a zero to be ORed over.
struct ChannelPick16 {
    alignas(16) uint8_t part[3][16];
};

constexpr ChannelPick16 channel_pick16(int channel) {
    ChannelPick16 pick{};
    for (int part = 0; part < 3; ++part) {
        for (int i = 0; i < 16; ++i) {
            const int position = 3 * i + channel;
            pick.part[part][i] = position / 16 == part ? static_cast<uint8_t>(position % 16) : uint8_t{0x80};
        }
    }
    return pick;
}

constexpr ChannelPick16 CHANNEL_PICKS16[3] = {channel_pick16(0), channel_pick16(1), channel_pick16(2)};

// Curve values of channel `channel` of the 16 pixels (48 bytes) starting at `pixels`.
MORVELAN_TARGET_AVX2 __attribute__((always_inline)) inline __m128i curve_of_channel16(const uint8_t* pixels,
                                                                                      int channel,
                                                                                      const ByteCurve& curve) {
    const ChannelPick16& pick = CHANNEL_PICKS16[channel];
    __m128i bytes = _mm_setzero_si128();
    for (int part = 0; part < 3; ++part) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 16 * part));
        bytes = _mm_or_si128(bytes, _mm_shuffle_epi8(v, _mm_load_si128(reinterpret_cast<const __m128i*>(pick.part[part]))));
    }
    const __m256i low = gather_curve8(curve, _mm256_cvtepu8_epi32(bytes));
    const __m256i high = gather_curve8(curve, _mm256_cvtepu8_epi32(_mm_srli_si128(bytes, 8)));
    // Dwords 0..255 to words in pixel order, then to bytes.
    const __m256i words = pack_dwords_in_order(low, high);
    return _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1));
}

MORVELAN_TARGET_AVX2 void sample_planes_avx2(const VhsParams& params, const uint8_t* row, uint64_t width,
                                             const Planes& planes) {
    const ByteCurve* const curves[3] = {&params.vhs_curve_r, &params.vhs_curve_g, &params.vhs_curve_b};
    vhs_planes::sample_planes_in_blocks<BLOCK>(
        params, row, width, planes, [&](uint8_t* plane, const uint8_t* pixels, auto channel) MORVELAN_TARGET_AVX2 {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(plane), curve_of_channel16(pixels, channel, *curves[channel]));
        });
}

}  // namespace

MORVELAN_DEFINE_VHS_ROW_KERNEL(scanline_glitch_row_avx2, MORVELAN_TARGET_AVX2, sample_planes_avx2)

}  // namespace morvelan

#endif  // __x86_64__
