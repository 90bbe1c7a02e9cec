// The AVX2 family of the grading row kernel (contract in grade_row.h).
//
// Reads: the shared GradeParams like the scalar kernel, and in the vignette
// variants its vignette_column_terms table; the row index and the row.
// Writes: the first min(width, row length / 3) pixels of the row, in place,
// byte for byte as the scalar kernel does.
// Assumes: within_vector_grade_ranges() holds for the parameters and the
// processor has AVX2; nothing writes GradeParams meanwhile.
//
// 16 pixels per step, one 16-bit lane per pixel and channel, in pixel
// order. Table look-ups gather the aligned dword that holds the entry, so
// no read leaves the table. The weighted sums and Q10 scalings are exact
// for the same reasons as in the AVX-512 family. A last step of fewer than
// 16 pixels runs on a copy, so no byte past the pixels is read or moved.
#include "engine/grading/grade_row.h"

#if defined(__x86_64__)

#include "engine/common/x86_intrinsics.h"

#include <algorithm>
#include <cstring>

#include "engine/common/curve_gather_avx2.h"
#include "engine/common/lcg_jump.h"
#include "engine/common/pack_avx2.h"
#include "engine/common/saturating.h"
#include "engine/common/x86_targets.h"
#include "engine/grading/vignette_column_terms.h"

namespace morvelan {
namespace {

constexpr uint32_t BLOCK = 16;

// Jumps of 1 .. BLOCK steps: lane k of the two state vectors starts k + 1
// steps from the seed, and a step moves every lane on by BLOCK.
constexpr auto LCG_JUMPS = make_lcg_jumps<BLOCK + 1>();
static_assert(8 + 1 + 8 <= LCG_JUMPS.mul.size(), "the second state vector loads jumps 9 .. 16");
// A step reads the vignette terms of its BLOCK columns from a table padded
// to whole steps.
static_assert(VECTOR_COLUMN_PADDING % BLOCK == 0);
constexpr uint8_t ZERO = 0x80;  // a shuffle index that yields 0

using Bytes32 = std::array<uint8_t, 32>;

template <typename F>
constexpr Bytes32 make_shuffle(F f) {
    Bytes32 t{};
    for (std::size_t i = 0; i < 32; ++i) t[i] = static_cast<uint8_t>(f(i / 16, i % 16));
    return t;
}

// The 48 bytes of a step are loaded as A = bytes 0..31 and B = bytes
// 16..47: lane 0 (pixels 0..7) finds its bytes in A's and B's low lanes,
// lane 1 (pixels 8..15) in their high lanes. Channel c of each pixel goes to
// the low byte of its word.
template <std::size_t c, bool from_b>
constexpr Bytes32 SPLIT = make_shuffle([](std::size_t lane, std::size_t i) -> std::size_t {
    if (i % 2) return ZERO;
    const std::size_t byte = 24 * lane + 3 * (i / 2) + c;  // within the 48
    const std::size_t a_start = 16 * lane, b_start = 16 + 16 * lane;
    if (!from_b) return byte < a_start + 16 ? byte - a_start : ZERO;
    return byte >= a_start + 16 ? byte - b_start : ZERO;
});

// Output bytes 0..15 (lane 0) and 32..47 (lane 1) from channel c.
template <std::size_t c>
constexpr Bytes32 JOIN_OUTER = make_shuffle([](std::size_t lane, std::size_t i) -> std::size_t {
    const std::size_t o = 32 * lane + i;
    return o % 3 == c ? 2 * (o / 3 - 8 * lane) : ZERO;
});
// Output bytes 16..23 into lane 0's bytes 0..7, 24..31 into lane 1's bytes 8..15.
template <std::size_t c>
constexpr Bytes32 JOIN_MIDDLE = make_shuffle([](std::size_t lane, std::size_t i) -> std::size_t {
    if ((lane == 0) != (i < 8)) return ZERO;
    const std::size_t o = 16 + i;
    return o % 3 == c ? 2 * (o / 3 - 8 * lane) : ZERO;
});

MORVELAN_TARGET_AVX2 inline __m256i load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }

MORVELAN_TARGET_AVX2 inline __m256i pair_weights(int32_t low, int32_t high) {
    const uint32_t w = uint32_t{static_cast<uint16_t>(low)} | (uint32_t{static_cast<uint16_t>(high)} << 16);
    return _mm256_set1_epi32(static_cast<int32_t>(w));
}

// Looks up every word (0..255); the result words are 0..255.
MORVELAN_TARGET_AVX2 inline __m256i lookup(const ByteCurve& t, __m256i idx) {
    const __m256i lo = gather_curve8(t, _mm256_cvtepu16_epi32(_mm256_castsi256_si128(idx)));
    const __m256i hi = gather_curve8(t, _mm256_cvtepu16_epi32(_mm256_extracti128_si256(idx, 1)));
    return pack_dwords_in_order(lo, hi);
}

MORVELAN_TARGET_AVX2 inline __m256i clamp_code(__m256i v) {
    return _mm256_min_epi16(_mm256_max_epi16(v, _mm256_setzero_si256()), _mm256_set1_epi16(255));
}

// (pairs . w_pair + singles . w_single) >> 10 per dword, arithmetic, then
// back to words in pixel order (unpack and pack undo each other per lane).
MORVELAN_TARGET_AVX2 inline __m256i weighted_sum_signed(__m256i pair_lo, __m256i pair_hi, __m256i single_lo,
                                           __m256i single_hi, __m256i w_pair, __m256i w_single) {
    const __m256i lo = _mm256_add_epi32(_mm256_madd_epi16(pair_lo, w_pair), _mm256_madd_epi16(single_lo, w_single));
    const __m256i hi = _mm256_add_epi32(_mm256_madd_epi16(pair_hi, w_pair), _mm256_madd_epi16(single_hi, w_single));
    return _mm256_packs_epi32(_mm256_srai_epi32(lo, 10), _mm256_srai_epi32(hi, 10));
}

struct Pixels {
    __m256i r, g, b;
};

// master[clamp((c * chroma + l * luma) >> 10)].
MORVELAN_TARGET_AVX2 inline __m256i saturation_mix(const GradeParams& p, __m256i mix, __m256i c, __m256i l) {
    const __m256i lo = _mm256_srai_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(c, l), mix), 10);
    const __m256i hi = _mm256_srai_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(c, l), mix), 10);
    return lookup(p.master_curve, clamp_code(_mm256_packs_epi32(lo, hi)));
}

MORVELAN_TARGET_AVX2 inline Pixels grade_color(const GradeParams& p, Pixels v, bool matrix) {
    const __m256i zero = _mm256_setzero_si256();
    if (matrix) {
        const __m256i rg_lo = _mm256_unpacklo_epi16(v.r, v.g), rg_hi = _mm256_unpackhi_epi16(v.r, v.g);
        const __m256i b_lo = _mm256_unpacklo_epi16(v.b, zero), b_hi = _mm256_unpackhi_epi16(v.b, zero);
        const auto& m = p.color_matrix_q10;
        __m256i out[3];
        for (int i = 0; i < 3; ++i)
            out[i] = clamp_code(weighted_sum_signed(rg_lo, rg_hi, b_lo, b_hi, pair_weights(m[3 * i], m[3 * i + 1]),
                                                    pair_weights(m[3 * i + 2], 0)));
        v = {out[0], out[1], out[2]};
    }
    const __m256i cr = lookup(p.curve_r, v.r), cg = lookup(p.curve_g, v.g), cb = lookup(p.curve_b, v.b);
    const __m256i l = weighted_sum_signed(_mm256_unpacklo_epi16(cr, cg), _mm256_unpackhi_epi16(cr, cg),
                                          _mm256_unpacklo_epi16(cb, zero), _mm256_unpackhi_epi16(cb, zero),
                                          pair_weights(306, 601), pair_weights(117, 0));
    const __m256i mix = pair_weights(p.chroma_weight, p.luma_weight);
    return {saturation_mix(p, mix, cr, l), saturation_mix(p, mix, cg, l), saturation_mix(p, mix, cb, l)};
}

MORVELAN_TARGET_AVX2 inline Pixels grade_mono(const GradeParams& p, Pixels v) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i sum = weighted_sum_signed(
        _mm256_unpacklo_epi16(v.r, v.g), _mm256_unpackhi_epi16(v.r, v.g), _mm256_unpacklo_epi16(v.b, zero),
        _mm256_unpackhi_epi16(v.b, zero),
        pair_weights(static_cast<int32_t>(p.mono_weight_r), static_cast<int32_t>(p.mono_weight_g)),
        pair_weights(static_cast<int32_t>(p.mono_weight_b), 0));
    const __m256i max = _mm256_set1_epi16(255);
    const __m256i lum = _mm256_min_epu16(sum, max);
    const __m256i t6 = _mm256_slli_epi16(lookup(p.master_curve, lookup(p.mono_curve, lum)), 6);
    // (t * q) >> 10 = (t * 64 * q) >> 16 while t * 64 fits in 16 bits.
    const __m256i tint_r = _mm256_set1_epi16(static_cast<int16_t>(p.mono_tint_q10_r));
    const __m256i tint_g = _mm256_set1_epi16(static_cast<int16_t>(p.mono_tint_q10_g));
    const __m256i tint_b = _mm256_set1_epi16(static_cast<int16_t>(p.mono_tint_q10_b));
    return {_mm256_min_epu16(_mm256_mulhi_epu16(t6, tint_r), max),
            _mm256_min_epu16(_mm256_mulhi_epu16(t6, tint_g), max),
            _mm256_min_epu16(_mm256_mulhi_epu16(t6, tint_b), max)};
}

// min(q >> 24, 1024) of four qwords as four dwords in the low half (odd
// dwords of q >> 24 are below 2^16 as 64 - 24 = 40 bits leave them small).
MORVELAN_TARGET_AVX2 inline __m256i vignette_darkening(const uint64_t* terms, __m256i row_term) {
    const __m256i d = _mm256_srli_epi64(_mm256_add_epi64(load(terms), row_term), 24);
    const __m256i cap = _mm256_set1_epi64x(1024);
    return _mm256_blendv_epi8(d, cap, _mm256_cmpgt_epi64(d, _mm256_set1_epi64x(1023)));
}

// The exactly rounded float of each unsigned dword: the high half scaled
// exactly, then one rounding in the sum.
MORVELAN_TARGET_AVX2 inline __m256 unsigned_to_float(__m256i v) {
    const __m256 hi = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_srli_epi32(v, 16)), _mm256_set1_ps(65536.0f));
    const __m256 lo = _mm256_cvtepi32_ps(_mm256_and_si256(v, _mm256_set1_epi32(0xFFFF)));
    return _mm256_add_ps(hi, lo);
}

// The glow of 8 columns in the scalar order, truncated where it is > 0 and
// 0 elsewhere (NaN included); at most 1024 as the falloff is not negative.
MORVELAN_TARGET_AVX2 inline __m256i leak_glow(const GradeParams& p, __m256 ly2, __m256i columns) {
    __m256 g = _mm256_sub_ps(unsigned_to_float(columns), _mm256_set1_ps(p.leak_center_x));
    g = _mm256_mul_ps(g, g);
    g = _mm256_add_ps(g, ly2);
    g = _mm256_mul_ps(g, _mm256_set1_ps(p.leak_falloff));
    g = _mm256_mul_ps(g, _mm256_set1_ps(-0.015625f));
    g = _mm256_add_ps(g, _mm256_set1_ps(1024.0f));
    const __m256 positive = _mm256_cmp_ps(g, _mm256_setzero_ps(), _CMP_GT_OQ);
    return _mm256_and_si256(_mm256_cvttps_epi32(g), _mm256_castps_si256(positive));
}

MORVELAN_TARGET_AVX2 inline __m256i grain_blend(__m256i m, __m256i keep_weight, __m256i noise_term) {
    const __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(m, keep_weight), noise_term);
    return _mm256_mulhi_epu16(t, _mm256_set1_epi16(257));
}

template <Path path, bool vignette, bool grain, bool leak>
MORVELAN_TARGET_AVX2 void grade_row_avx2(const GradeParams& p, uint64_t row_index, std::span<uint8_t> row) {
    const uint64_t pixels = std::min<uint64_t>(p.width, row.size() / 3);
    if (pixels == 0) return;
    const float yf = static_cast<float>(row_index);

    __m256i vignette_row{};
    if constexpr (vignette) {
        const float dy = yf - p.vignette_center_y;
        vignette_row = _mm256_set1_epi64x(static_cast<int64_t>(sat_u64(dy * dy) * p.vignette_scale));
    }
    __m256i state_lo{}, state_hi{}, noise_weight{}, keep_weight{};
    if constexpr (grain) {
        const uint32_t seed = (static_cast<uint32_t>(row_index) + 1u) ^ GRAIN_ROW_SEED;
        // Lane k holds the state of pixel k: k + 1 steps from the seed.
        const __m256i s = _mm256_set1_epi32(static_cast<int32_t>(seed));
        state_lo = _mm256_add_epi32(_mm256_mullo_epi32(s, load(&LCG_JUMPS.mul[1])), load(&LCG_JUMPS.add[1]));
        state_hi = _mm256_add_epi32(_mm256_mullo_epi32(s, load(&LCG_JUMPS.mul[9])), load(&LCG_JUMPS.add[9]));
        const uint32_t d = static_cast<uint32_t>(p.grain_amount);
        noise_weight = _mm256_set1_epi16(static_cast<int16_t>(d));
        keep_weight = _mm256_set1_epi16(static_cast<int16_t>(255u - d));
    }
    const __m256i jump_mul = _mm256_set1_epi32(static_cast<int32_t>(LCG_JUMPS.mul[BLOCK]));
    const __m256i jump_add = _mm256_set1_epi32(static_cast<int32_t>(LCG_JUMPS.add[BLOCK]));
    __m256 leak_ly2{};
    if constexpr (leak) {
        const float ly = yf - p.leak_center_y;
        leak_ly2 = _mm256_set1_ps(ly * ly);
    }
    // (g * k) >> 10 = (g * k * 64) >> 16 with g at most 1024 and k * 64 in 16 bits.
    const __m256i leak_r = _mm256_set1_epi16(static_cast<int16_t>(p.leak_color.leak_color_r << 6));
    const __m256i leak_g = _mm256_set1_epi16(static_cast<int16_t>(p.leak_color.leak_color_g << 6));
    const __m256i leak_b = _mm256_set1_epi16(static_cast<int16_t>(p.leak_color.leak_color_b << 6));
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i max_code = _mm256_set1_epi16(255);

    for (uint64_t x0 = 0; x0 < pixels; x0 += BLOCK) {
        uint8_t* px = row.data() + 3 * x0;
        const uint64_t count = std::min<uint64_t>(BLOCK, pixels - x0);
        alignas(32) uint8_t staged[3 * BLOCK];
        uint8_t* io = px;
        if (count < BLOCK) {
            std::memset(staged, 0, sizeof staged);
            std::memcpy(staged, px, 3 * count);
            io = staged;
        }
        const __m256i in_a = load(io), in_b = load(io + 16);
        auto split = [&](__m256i sa, __m256i sb) MORVELAN_TARGET_AVX2 {
            return _mm256_or_si256(_mm256_shuffle_epi8(in_a, sa), _mm256_shuffle_epi8(in_b, sb));
        };
        Pixels m{split(load(SPLIT<0, false>.data()), load(SPLIT<0, true>.data())),
                 split(load(SPLIT<1, false>.data()), load(SPLIT<1, true>.data())),
                 split(load(SPLIT<2, false>.data()), load(SPLIT<2, true>.data()))};

        if constexpr (path == Path::mono) {
            m = grade_mono(p, m);
        } else {
            m = grade_color(p, m, path == Path::matrix);
        }

        if constexpr (vignette) {
            const uint64_t* terms = p.vignette_column_terms + x0;
            const __m256i evens = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
            auto eight = [&](const uint64_t* t) MORVELAN_TARGET_AVX2 {
                const __m256i lo = _mm256_permutevar8x32_epi32(vignette_darkening(t, vignette_row), evens);
                const __m256i hi = _mm256_permutevar8x32_epi32(vignette_darkening(t + 4, vignette_row), evens);
                return _mm256_blend_epi32(lo, hi, 0xF0);
            };
            const __m256i f = _mm256_sub_epi16(_mm256_set1_epi16(1024), pack_dwords_in_order(eight(terms), eight(terms + 8)));
            // (m * f) >> 10 = (m * 64 * f) >> 16 with f at most 1024.
            m.r = _mm256_mulhi_epu16(_mm256_slli_epi16(m.r, 6), f);
            m.g = _mm256_mulhi_epu16(_mm256_slli_epi16(m.g, 6), f);
            m.b = _mm256_mulhi_epu16(_mm256_slli_epi16(m.b, 6), f);
        }

        if constexpr (grain) {
            const __m256i n = pack_dwords_in_order(_mm256_srli_epi32(state_lo, 24), _mm256_srli_epi32(state_hi, 24));
            const __m256i nd = _mm256_mullo_epi16(n, noise_weight);
            m = {grain_blend(m.r, keep_weight, nd), grain_blend(m.g, keep_weight, nd),
                 grain_blend(m.b, keep_weight, nd)};
            state_lo = _mm256_add_epi32(_mm256_mullo_epi32(state_lo, jump_mul), jump_add);
            state_hi = _mm256_add_epi32(_mm256_mullo_epi32(state_hi, jump_mul), jump_add);
        }

        if constexpr (leak) {
            const __m256i x = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(x0))), lane);
            const __m256i g = pack_dwords_in_order(leak_glow(p, leak_ly2, x),
                                          leak_glow(p, leak_ly2, _mm256_add_epi32(x, _mm256_set1_epi32(8))));
            m.r = _mm256_min_epu16(_mm256_add_epi16(m.r, _mm256_mulhi_epu16(g, leak_r)), max_code);
            m.g = _mm256_min_epu16(_mm256_add_epi16(m.g, _mm256_mulhi_epu16(g, leak_g)), max_code);
            m.b = _mm256_min_epu16(_mm256_add_epi16(m.b, _mm256_mulhi_epu16(g, leak_b)), max_code);
        }

        auto join = [&](const Bytes32& r, const Bytes32& g, const Bytes32& b) MORVELAN_TARGET_AVX2 {
            return _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(m.r, load(r.data())),
                                                   _mm256_shuffle_epi8(m.g, load(g.data()))),
                                   _mm256_shuffle_epi8(m.b, load(b.data())));
        };
        const __m256i outer = join(JOIN_OUTER<0>, JOIN_OUTER<1>, JOIN_OUTER<2>);
        const __m256i middle = join(JOIN_MIDDLE<0>, JOIN_MIDDLE<1>, JOIN_MIDDLE<2>);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(io), _mm256_castsi256_si128(outer));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(io + 16),
                         _mm_or_si128(_mm256_castsi256_si128(middle), _mm256_extracti128_si256(middle, 1)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(io + 32), _mm256_extracti128_si256(outer, 1));
        if (count < BLOCK) std::memcpy(px, staged, 3 * count);
    }
}

}  // namespace

MORVELAN_DEFINE_GRADE_ROW_FAMILY(AVX2_GRADE_ROWS, grade_row_avx2);

}  // namespace morvelan

#endif  // __x86_64__
