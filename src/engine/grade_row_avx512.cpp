// Grading row kernel, AVX-512 family (F, BW, VL and VBMI byte permutes).
//
// Reads: the shared GradeParams like the scalar kernel, and in the vignette
// variants its vignette_column_terms table; the row index and the row.
// Writes: the first min(width, row length / 3) pixels of the row, in place,
// byte for byte as the scalar kernel does.
// Assumes: vector_grade_rows_handle() holds for the parameters and the
// processor has the four extensions; nothing writes GradeParams meanwhile.
//
// 32 pixels per step, one 16-bit lane per pixel and channel, in pixel
// order. Table look-ups are byte permutes over two 128-entry halves picked
// by bit 7. Products that the scalar kernel takes at 32 bits are exact here
// because the parameter ranges keep them small: madd for the weighted sums,
// high halves of 16-bit products for the Q10 scalings. The last step of a
// row loads and stores under byte masks, so no byte past the pixels moves.
#include "engine/grade_row_families.h"

#if defined(__x86_64__)

// GCC 12 reports the undefined pass-through operand inside the intrinsic
// headers' own definitions as maybe uninitialised; the warning is not ours.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>

#include <algorithm>

#include "engine/saturating.h"

#define MF_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi")))

namespace morvelan {
namespace {

enum class Path { rgb, matrix, mono };

constexpr uint32_t GRAIN_ROW_SEED = 123456789u;
constexpr uint32_t BLOCK = 32;
constexpr __mmask64 EVEN_BYTES = 0x5555555555555555ull;

template <typename T, std::size_t N, typename F>
constexpr std::array<T, N> make_table(F f) {
    std::array<T, N> t{};
    for (std::size_t i = 0; i < N; ++i) t[i] = static_cast<T>(f(i));
    return t;
}

using Bytes64 = std::array<uint8_t, 64>;
using Words32 = std::array<uint16_t, 32>;

// Channel c of pixel j (bytes 3j + c of the 96 loaded) into the low byte of word j.
template <std::size_t c>
constexpr Bytes64 SPLIT = make_table<uint8_t, 64>([](std::size_t i) { return i % 2 ? 0 : 3 * (i / 2) + c; });

// Output byte `base` + i is channel (base + i) % 3 of pixel (base + i) / 3:
// red and green from a two-table permute, blue merged in afterwards.
template <std::size_t base>
constexpr Bytes64 JOIN_RG = make_table<uint8_t, 64>([](std::size_t i) {
    const std::size_t o = base + i;
    return o >= 96 ? 0 : 2 * (o / 3) + (o % 3 == 1 ? 64 : 0);
});
template <std::size_t base>
constexpr Bytes64 JOIN_B = make_table<uint8_t, 64>([](std::size_t i) {
    const std::size_t o = base + i;
    return o >= 96 ? 0 : 2 * (o / 3);
});
template <std::size_t base>
constexpr __mmask64 join_b_mask() {
    __mmask64 m = 0;
    for (std::size_t i = 0; i < 64; ++i)
        if (base + i < 96 && (base + i) % 3 == 2) m |= __mmask64{1} << i;
    return m;
}

// Byte 3 (the top byte) of dword j of two vectors into the low byte of word j.
constexpr Bytes64 TOP_BYTES = make_table<uint8_t, 64>([](std::size_t i) { return i % 2 ? 0 : 4 * (i / 2) + 3; });
// Word 0 of qword j of two vectors into word j, for j below 16 ...
constexpr Words32 QWORD_LOW_A = make_table<uint16_t, 32>([](std::size_t i) { return i < 16 ? 4 * i : 0; });
// ... and into word 16 + j.
constexpr Words32 QWORD_LOW_B = make_table<uint16_t, 32>([](std::size_t i) { return i < 16 ? 0 : 4 * (i - 16); });
// Word 0 of dword j of two vectors into word j.
constexpr Words32 DWORD_LOW = make_table<uint16_t, 32>([](std::size_t i) { return 2 * i; });

MF_AVX512 inline __m512i load(const void* p) { return _mm512_loadu_si512(p); }

MF_AVX512 inline __mmask64 byte_mask(uint64_t bytes) {
    return bytes >= 64 ? ~__mmask64{0} : (__mmask64{1} << bytes) - 1;
}

MF_AVX512 inline __m512i pair_weights(int32_t low, int32_t high) {
    const uint32_t w = uint32_t{static_cast<uint16_t>(low)} | (uint32_t{static_cast<uint16_t>(high)} << 16);
    return _mm512_set1_epi32(static_cast<int32_t>(w));
}

struct Lut {
    __m512i q0, q1, q2, q3;
};

MF_AVX512 inline Lut load_lut(const ByteCurve& c) {
    return {load(c.data()), load(c.data() + 64), load(c.data() + 128), load(c.data() + 192)};
}

// Looks up the low byte of every word (its high byte is 0); the high bytes
// of the result are 0.
MF_AVX512 inline __m512i lookup(const Lut& t, __m512i idx) {
    const __mmask64 upper = _mm512_movepi8_mask(idx);
    const __m512i lo = _mm512_maskz_permutex2var_epi8(EVEN_BYTES, t.q0, idx, t.q1);
    const __m512i hi = _mm512_permutex2var_epi8(t.q2, idx, t.q3);
    return _mm512_mask_blend_epi8(upper, lo, hi);
}

MF_AVX512 inline __m512i clamp_code(__m512i v) {
    return _mm512_min_epi16(_mm512_max_epi16(v, _mm512_setzero_si512()), _mm512_set1_epi16(255));
}

// (pairs . w_pair + singles . w_single) >> 10 per dword, arithmetic, then
// back to words in pixel order (unpack and pack undo each other per lane).
MF_AVX512 inline __m512i weighted_sum_signed(__m512i pair_lo, __m512i pair_hi, __m512i single_lo,
                                             __m512i single_hi, __m512i w_pair, __m512i w_single) {
    const __m512i lo = _mm512_add_epi32(_mm512_madd_epi16(pair_lo, w_pair), _mm512_madd_epi16(single_lo, w_single));
    const __m512i hi = _mm512_add_epi32(_mm512_madd_epi16(pair_hi, w_pair), _mm512_madd_epi16(single_hi, w_single));
    return _mm512_packs_epi32(_mm512_srai_epi32(lo, 10), _mm512_srai_epi32(hi, 10));
}

struct ColorSetup {
    Lut curve_r, curve_g, curve_b, master;
    __m512i mix;                    // (chroma_weight, luma_weight)
    __m512i matrix_pair[3];         // (m[3i], m[3i + 1])
    __m512i matrix_single[3];       // (m[3i + 2], 0)
};

struct MonoSetup {
    Lut mono, master;
    __m512i weights_rg, weight_b;
    __m512i tint_r, tint_g, tint_b;
};

struct Pixels {
    __m512i r, g, b;
};

// master[clamp((c * chroma + l * luma) >> 10)].
MF_AVX512 inline __m512i saturation_mix(const ColorSetup& s, __m512i c, __m512i l) {
    const __m512i lo = _mm512_srai_epi32(_mm512_madd_epi16(_mm512_unpacklo_epi16(c, l), s.mix), 10);
    const __m512i hi = _mm512_srai_epi32(_mm512_madd_epi16(_mm512_unpackhi_epi16(c, l), s.mix), 10);
    return lookup(s.master, clamp_code(_mm512_packs_epi32(lo, hi)));
}

MF_AVX512 inline Pixels grade_color(const ColorSetup& s, Pixels v, bool matrix) {
    const __m512i zero = _mm512_setzero_si512();
    if (matrix) {
        const __m512i rg_lo = _mm512_unpacklo_epi16(v.r, v.g), rg_hi = _mm512_unpackhi_epi16(v.r, v.g);
        const __m512i b_lo = _mm512_unpacklo_epi16(v.b, zero), b_hi = _mm512_unpackhi_epi16(v.b, zero);
        __m512i out[3];
        for (int i = 0; i < 3; ++i)
            out[i] = clamp_code(weighted_sum_signed(rg_lo, rg_hi, b_lo, b_hi, s.matrix_pair[i], s.matrix_single[i]));
        v = {out[0], out[1], out[2]};
    }
    const __m512i cr = lookup(s.curve_r, v.r), cg = lookup(s.curve_g, v.g), cb = lookup(s.curve_b, v.b);
    const __m512i luma_rg = pair_weights(306, 601), luma_b = pair_weights(117, 0);
    const __m512i l = weighted_sum_signed(_mm512_unpacklo_epi16(cr, cg), _mm512_unpackhi_epi16(cr, cg),
                                          _mm512_unpacklo_epi16(cb, zero), _mm512_unpackhi_epi16(cb, zero),
                                          luma_rg, luma_b);
    return {saturation_mix(s, cr, l), saturation_mix(s, cg, l), saturation_mix(s, cb, l)};
}

MF_AVX512 inline Pixels grade_mono(const MonoSetup& s, Pixels v) {
    const __m512i zero = _mm512_setzero_si512();
    const __m512i sum = weighted_sum_signed(_mm512_unpacklo_epi16(v.r, v.g), _mm512_unpackhi_epi16(v.r, v.g),
                                            _mm512_unpacklo_epi16(v.b, zero), _mm512_unpackhi_epi16(v.b, zero),
                                            s.weights_rg, s.weight_b);
    const __m512i lum = _mm512_min_epu16(sum, _mm512_set1_epi16(255));
    const __m512i t6 = _mm512_slli_epi16(lookup(s.master, lookup(s.mono, lum)), 6);
    const __m512i max = _mm512_set1_epi16(255);
    // (t * q) >> 10 = (t * 64 * q) >> 16 while t * 64 fits in 16 bits.
    return {_mm512_min_epu16(_mm512_mulhi_epu16(t6, s.tint_r), max),
            _mm512_min_epu16(_mm512_mulhi_epu16(t6, s.tint_g), max),
            _mm512_min_epu16(_mm512_mulhi_epu16(t6, s.tint_b), max)};
}

// m (255 - D) + n D stays below 2^16 for D up to 255, and (t * 257) >> 16
// then stays below 255, so the clamp never acts.
MF_AVX512 inline __m512i grain_blend(__m512i m, __m512i keep_weight, __m512i noise_term) {
    const __m512i t = _mm512_add_epi16(_mm512_mullo_epi16(m, keep_weight), noise_term);
    return _mm512_mulhi_epu16(t, _mm512_set1_epi16(257));
}

// The glow of 16 columns, one rounding per operation in the scalar order,
// truncated where it is > 0 and 0 elsewhere (NaN included).
MF_AVX512 inline __m512i leak_glow(const GradeParams& p, __m512 ly2, __m512i columns) {
    __m512 g = _mm512_sub_ps(_mm512_cvtepu32_ps(columns), _mm512_set1_ps(p.leak_center_x));
    g = _mm512_mul_ps(g, g);
    g = _mm512_add_ps(g, ly2);
    g = _mm512_mul_ps(g, _mm512_set1_ps(p.leak_falloff));
    g = _mm512_mul_ps(g, _mm512_set1_ps(-0.015625f));
    g = _mm512_add_ps(g, _mm512_set1_ps(1024.0f));
    return _mm512_maskz_cvttps_epu32(_mm512_cmp_ps_mask(g, _mm512_setzero_ps(), _CMP_GT_OQ), g);
}

template <Path path, bool vignette, bool grain, bool leak>
MF_AVX512 void grade_row_avx512(const GradeParams& p, uint64_t row_index, std::span<uint8_t> row) {
    const uint64_t pixels = std::min<uint64_t>(p.width, row.size() / 3);
    if (pixels == 0) return;
    const float yf = static_cast<float>(row_index);

    ColorSetup color{};
    MonoSetup mono{};
    if constexpr (path == Path::mono) {
        mono.mono = load_lut(p.mono_curve);
        mono.master = load_lut(p.master_curve);
        mono.weights_rg = pair_weights(static_cast<int32_t>(p.mono_weight_r), static_cast<int32_t>(p.mono_weight_g));
        mono.weight_b = pair_weights(static_cast<int32_t>(p.mono_weight_b), 0);
        mono.tint_r = _mm512_set1_epi16(static_cast<int16_t>(p.mono_tint_q10_r));
        mono.tint_g = _mm512_set1_epi16(static_cast<int16_t>(p.mono_tint_q10_g));
        mono.tint_b = _mm512_set1_epi16(static_cast<int16_t>(p.mono_tint_q10_b));
    } else {
        color.curve_r = load_lut(p.curve_r);
        color.curve_g = load_lut(p.curve_g);
        color.curve_b = load_lut(p.curve_b);
        color.master = load_lut(p.master_curve);
        color.mix = pair_weights(p.chroma_weight, p.luma_weight);
        for (int i = 0; i < 3; ++i) {
            color.matrix_pair[i] = pair_weights(p.color_matrix_q10[3 * i], p.color_matrix_q10[3 * i + 1]);
            color.matrix_single[i] = pair_weights(p.color_matrix_q10[3 * i + 2], 0);
        }
    }

    __m512i vignette_row{};
    if constexpr (vignette) {
        const float dy = yf - p.vignette_center_y;
        vignette_row = _mm512_set1_epi64(static_cast<int64_t>(sat_u64(dy * dy) * p.vignette_scale));
    }

    __m512i state_lo{}, state_hi{}, noise_weight{}, keep_weight{};
    if constexpr (grain) {
        const uint32_t seed = (static_cast<uint32_t>(row_index) + 1u) ^ GRAIN_ROW_SEED;
        // Lane k holds the state of pixel k: k + 1 steps from the seed.
        const __m512i s = _mm512_set1_epi32(static_cast<int32_t>(seed));
        state_lo = _mm512_add_epi32(_mm512_mullo_epi32(s, load(&LCG_JUMPS.mul[1])), load(&LCG_JUMPS.add[1]));
        state_hi = _mm512_add_epi32(_mm512_mullo_epi32(s, load(&LCG_JUMPS.mul[17])), load(&LCG_JUMPS.add[17]));
        const uint32_t d = static_cast<uint32_t>(p.grain_amount);
        noise_weight = _mm512_set1_epi16(static_cast<int16_t>(d));
        keep_weight = _mm512_set1_epi16(static_cast<int16_t>(255u - d));
    }
    const __m512i jump_mul = _mm512_set1_epi32(static_cast<int32_t>(LCG_JUMPS.mul[BLOCK]));
    const __m512i jump_add = _mm512_set1_epi32(static_cast<int32_t>(LCG_JUMPS.add[BLOCK]));

    __m512 leak_ly2{};
    __m512i leak_r{}, leak_g{}, leak_b{};
    if constexpr (leak) {
        const float ly = yf - p.leak_center_y;
        leak_ly2 = _mm512_set1_ps(ly * ly);
        // (g * k) >> 10 = (g * k * 64) >> 16 with g at most 1024 and k * 64 in 16 bits.
        leak_r = _mm512_set1_epi16(static_cast<int16_t>(p.leak_color.leak_color_r << 6));
        leak_g = _mm512_set1_epi16(static_cast<int16_t>(p.leak_color.leak_color_g << 6));
        leak_b = _mm512_set1_epi16(static_cast<int16_t>(p.leak_color.leak_color_b << 6));
    }
    const __m512i lane = _mm512_set_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);

    const __m512i split_r = load(SPLIT<0>.data()), split_g = load(SPLIT<1>.data()), split_b = load(SPLIT<2>.data());
    const __m512i max_code = _mm512_set1_epi16(255);

    for (uint64_t x0 = 0; x0 < pixels; x0 += BLOCK) {
        uint8_t* px = row.data() + 3 * x0;
        const bool full = pixels - x0 >= BLOCK;
        const uint64_t bytes = 3 * std::min<uint64_t>(BLOCK, pixels - x0);
        const __mmask64 mask0 = byte_mask(bytes);
        const __mmask64 mask1 = byte_mask(bytes > 64 ? bytes - 64 : 0);
        // Whole steps move exactly their 96 bytes with plain loads and
        // stores: a masked 64-byte store over bytes 64..127 would overlap
        // the next step's load and stall it. A short last step forms no
        // address past the row.
        __m512i in0, in1;
        if (full) {
            in0 = load(px);
            in1 = _mm512_zextsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(px + 64)));
        } else {
            in0 = _mm512_maskz_loadu_epi8(mask0, px);
            in1 = mask1 != 0 ? _mm512_maskz_loadu_epi8(mask1, px + 64) : _mm512_setzero_si512();
        }
        Pixels m{_mm512_maskz_permutex2var_epi8(EVEN_BYTES, in0, split_r, in1),
                 _mm512_maskz_permutex2var_epi8(EVEN_BYTES, in0, split_g, in1),
                 _mm512_maskz_permutex2var_epi8(EVEN_BYTES, in0, split_b, in1)};

        if constexpr (path == Path::mono) {
            m = grade_mono(mono, m);
        } else {
            m = grade_color(color, m, path == Path::matrix);
        }

        if constexpr (vignette) {
            // q = vx * scale + vy * scale (mod 2^64); f = 1024 - min(q >> 24, 1024).
            const uint64_t* terms = p.vignette_column_terms + x0;
            const __m512i cap = _mm512_set1_epi64(1024);
            __m512i d[4];
            for (int i = 0; i < 4; ++i)
                d[i] = _mm512_min_epu64(_mm512_srli_epi64(_mm512_add_epi64(load(terms + 8 * i), vignette_row), 24), cap);
            const __m512i lo = _mm512_permutex2var_epi16(d[0], load(QWORD_LOW_A.data()), d[1]);
            const __m512i hi = _mm512_permutex2var_epi16(d[2], load(QWORD_LOW_B.data()), d[3]);
            const __m512i f = _mm512_sub_epi16(_mm512_set1_epi16(1024), _mm512_mask_blend_epi16(0xFFFF0000u, lo, hi));
            // (m * f) >> 10 = (m * 64 * f) >> 16 with f at most 1024.
            m.r = _mm512_mulhi_epu16(_mm512_slli_epi16(m.r, 6), f);
            m.g = _mm512_mulhi_epu16(_mm512_slli_epi16(m.g, 6), f);
            m.b = _mm512_mulhi_epu16(_mm512_slli_epi16(m.b, 6), f);
        }

        if constexpr (grain) {
            const __m512i n = _mm512_maskz_permutex2var_epi8(EVEN_BYTES, state_lo, load(TOP_BYTES.data()), state_hi);
            const __m512i nd = _mm512_mullo_epi16(n, noise_weight);
            m = {grain_blend(m.r, keep_weight, nd), grain_blend(m.g, keep_weight, nd),
                 grain_blend(m.b, keep_weight, nd)};
            state_lo = _mm512_add_epi32(_mm512_mullo_epi32(state_lo, jump_mul), jump_add);
            state_hi = _mm512_add_epi32(_mm512_mullo_epi32(state_hi, jump_mul), jump_add);
        }

        if constexpr (leak) {
            const __m512i x = _mm512_add_epi32(_mm512_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(x0))), lane);
            const __m512i g = _mm512_permutex2var_epi16(
                leak_glow(p, leak_ly2, x), load(DWORD_LOW.data()),
                leak_glow(p, leak_ly2, _mm512_add_epi32(x, _mm512_set1_epi32(16))));
            m.r = _mm512_min_epu16(_mm512_add_epi16(m.r, _mm512_mulhi_epu16(g, leak_r)), max_code);
            m.g = _mm512_min_epu16(_mm512_add_epi16(m.g, _mm512_mulhi_epu16(g, leak_g)), max_code);
            m.b = _mm512_min_epu16(_mm512_add_epi16(m.b, _mm512_mulhi_epu16(g, leak_b)), max_code);
        }

        const __m512i out0 = _mm512_mask_permutexvar_epi8(_mm512_permutex2var_epi8(m.r, load(JOIN_RG<0>.data()), m.g),
                                                          join_b_mask<0>(), load(JOIN_B<0>.data()), m.b);
        const __m512i out1 = _mm512_mask_permutexvar_epi8(_mm512_permutex2var_epi8(m.r, load(JOIN_RG<64>.data()), m.g),
                                                          join_b_mask<64>(), load(JOIN_B<64>.data()), m.b);
        if (full) {
            _mm512_storeu_si512(px, out0);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(px + 64), _mm512_castsi512_si256(out1));
        } else {
            _mm512_mask_storeu_epi8(px, mask0, out0);
            if (mask1 != 0) _mm512_mask_storeu_epi8(px + 64, mask1, out1);
        }
    }
}

constexpr Path RGB = Path::rgb;
constexpr Path MATRIX = Path::matrix;
constexpr Path MONO = Path::mono;

}  // namespace

extern const GradeRowFamily AVX512_GRADE_ROWS;

// Order: path * 8 + vignette * 4 + leak * 2 + grain (grade_row_variant_index).
const GradeRowFamily AVX512_GRADE_ROWS = {{
    {"grade_row_rgb", grade_row_avx512<RGB, false, false, false>},
    {"grade_row_rgb_grain", grade_row_avx512<RGB, false, true, false>},
    {"grade_row_rgb_leak", grade_row_avx512<RGB, false, false, true>},
    {"grade_row_rgb_grain_leak", grade_row_avx512<RGB, false, true, true>},
    {"grade_row_rgb_vignette", grade_row_avx512<RGB, true, false, false>},
    {"grade_row_rgb_vignette_grain", grade_row_avx512<RGB, true, true, false>},
    {"grade_row_rgb_vignette_leak", grade_row_avx512<RGB, true, false, true>},
    {"grade_row_rgb_vignette_grain_leak", grade_row_avx512<RGB, true, true, true>},
    {"grade_row_matrix", grade_row_avx512<MATRIX, false, false, false>},
    {"grade_row_matrix_grain", grade_row_avx512<MATRIX, false, true, false>},
    {"grade_row_matrix_leak", grade_row_avx512<MATRIX, false, false, true>},
    {"grade_row_matrix_grain_leak", grade_row_avx512<MATRIX, false, true, true>},
    {"grade_row_matrix_vignette", grade_row_avx512<MATRIX, true, false, false>},
    {"grade_row_matrix_vignette_grain", grade_row_avx512<MATRIX, true, true, false>},
    {"grade_row_matrix_vignette_leak", grade_row_avx512<MATRIX, true, false, true>},
    {"grade_row_matrix_vignette_grain_leak", grade_row_avx512<MATRIX, true, true, true>},
    {"grade_row_mono", grade_row_avx512<MONO, false, false, false>},
    {"grade_row_mono_grain", grade_row_avx512<MONO, false, true, false>},
    {"grade_row_mono_leak", grade_row_avx512<MONO, false, false, true>},
    {"grade_row_mono_grain_leak", grade_row_avx512<MONO, false, true, true>},
    {"grade_row_mono_vignette", grade_row_avx512<MONO, true, false, false>},
    {"grade_row_mono_vignette_grain", grade_row_avx512<MONO, true, true, false>},
    {"grade_row_mono_vignette_leak", grade_row_avx512<MONO, true, false, true>},
    {"grade_row_mono_vignette_grain_leak", grade_row_avx512<MONO, true, true, true>},
}};

}  // namespace morvelan

#endif  // __x86_64__
