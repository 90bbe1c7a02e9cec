// The AVX-512 family of the grading row kernel (F, BW, VL and VBMI byte
// permutes; contract in grade_row.h).
//
// Reads: the shared GradeParams like the scalar kernel, and in the vignette
// variants its vignette_column_terms table; the row index and the row.
// Writes: the first min(width, row length / 3) pixels of the row, in place,
// byte for byte as the scalar kernel does.
// Assumes: within_vector_grade_ranges() holds for the parameters and the
// processor has the four extensions; nothing writes GradeParams meanwhile.
//
// 64 pixels per step: three 64-byte loads split into one byte vector per
// channel. Table look-ups run on whole byte vectors (two 128-entry permutes
// picked by bit 7). Arithmetic runs on 16-bit lanes made by unpacking bytes
// against zero; packus undoes the unpack and clamps to 0..255 in one go, so
// per-pixel factors (vignette, glow) are put into that unpack order. Every
// product the scalar kernel takes at 32 bits is exact here because the
// parameter ranges keep it small. Only the last step of a row loads and
// stores under byte masks, so no byte past the pixels moves.
#include "engine/grading/grade_row.h"

#if defined(__x86_64__)

#include "engine/common/x86_intrinsics.h"

#include <algorithm>

#include "engine/common/curve_permute_avx512.h"
#include "engine/common/lcg_jump.h"
#include "engine/common/rgb_split_avx512.h"
#include "engine/common/saturating.h"
#include "engine/common/x86_targets.h"
#include "engine/grading/vignette_column_terms.h"

// The per-step stages must fold into the row loop: as calls they pass their
// vectors through memory.
#define MF_STAGE MORVELAN_TARGET_AVX512 __attribute__((always_inline))

namespace morvelan {
namespace {

constexpr uint32_t BLOCK = 64;

// Jumps of 1 .. BLOCK steps: lane k of state vector i starts 16i + k + 1
// steps from the seed, and a step moves every lane on by BLOCK.
constexpr auto LCG_JUMPS = make_lcg_jumps<BLOCK + 1>();
static_assert(16 * 3 + 1 + 16 <= LCG_JUMPS.mul.size(), "the last state vector loads jumps 49 .. 64");
// A step reads the vignette terms of its BLOCK columns (two runs of 32)
// from a table padded to whole steps.
constexpr uint32_t VIGNETTE_TERMS_PER_STEP = 2 * 32;
static_assert(VIGNETTE_TERMS_PER_STEP == BLOCK && VECTOR_COLUMN_PADDING % VIGNETTE_TERMS_PER_STEP == 0);

template <typename T, std::size_t N, typename F>
constexpr std::array<T, N> make_table(F f) {
    std::array<T, N> t{};
    for (std::size_t i = 0; i < N; ++i) t[i] = static_cast<T>(f(i));
    return t;
}

using Bytes64 = std::array<uint8_t, 64>;
using Words32 = std::array<uint16_t, 32>;

template <std::size_t N>
constexpr __mmask64 lanes_where(auto pred) {
    __mmask64 m = 0;
    for (std::size_t i = 0; i < N; ++i)
        if (pred(i)) m |= __mmask64{1} << i;
    return m;
}

// Joining: output byte 64q + i is channel o % 3 of pixel o / 3 (o = 64q + i);
// red and green from a two-table permute, blue merged in afterwards.
template <std::size_t q>
constexpr Bytes64 JOIN_RG = make_table<uint8_t, 64>([](std::size_t i) {
    const std::size_t o = 64 * q + i;
    return o / 3 + (o % 3 == 1 ? 64 : 0);
});
template <std::size_t q>
constexpr Bytes64 JOIN_B = make_table<uint8_t, 64>([](std::size_t i) { return (64 * q + i) / 3; });
template <std::size_t q>
constexpr __mmask64 join_b_mask() {
    return lanes_where<64>([](std::size_t i) { return (64 * q + i) % 3 == 2; });
}

// Byte 3 (the top byte) of dword i % 32 of two vectors into byte i.
constexpr Bytes64 TOP_BYTES = make_table<uint8_t, 64>([](std::size_t i) { return 4 * (i % 32) + 3; });
// Word 0 of qword j of two vectors into word j, for j below 16 ...
constexpr Words32 QWORD_LOW_A = make_table<uint16_t, 32>([](std::size_t i) { return i < 16 ? 4 * i : 0; });
// ... and into word 16 + j.
constexpr Words32 QWORD_LOW_B = make_table<uint16_t, 32>([](std::size_t i) { return i < 16 ? 0 : 4 * (i - 16); });
// Word 0 of dword j of two vectors into word j.
constexpr Words32 DWORD_LOW = make_table<uint16_t, 32>([](std::size_t i) { return 2 * i; });
// Pixel-order words of 64 pixels (two vectors) into the order that
// unpacklo / unpackhi_epi8 give: 128-bit lane L of the low half holds pixels
// 16L .. 16L + 7, of the high half 16L + 8 .. 16L + 15.
constexpr Words32 UNPACK_LO = make_table<uint16_t, 32>([](std::size_t j) { return 16 * (j / 8) + j % 8; });
constexpr Words32 UNPACK_HI = make_table<uint16_t, 32>([](std::size_t j) { return 16 * (j / 8) + 8 + j % 8; });

MORVELAN_TARGET_AVX512 inline __m512i load(const void* p) { return _mm512_loadu_si512(p); }

MORVELAN_TARGET_AVX512 inline __mmask64 byte_mask(uint64_t bytes) {
    return bytes >= 64 ? ~__mmask64{0} : (__mmask64{1} << bytes) - 1;
}

MORVELAN_TARGET_AVX512 inline __m512i pair_weights(int32_t low, int32_t high) {
    const uint32_t w = uint32_t{static_cast<uint16_t>(low)} | (uint32_t{static_cast<uint16_t>(high)} << 16);
    return _mm512_set1_epi32(static_cast<int32_t>(w));
}

// One channel of 64 pixels as 16-bit lanes, in unpack order.
struct Words {
    __m512i lo, hi;
};

MORVELAN_TARGET_AVX512 inline Words widen(__m512i bytes) {
    const __m512i zero = _mm512_setzero_si512();
    return {_mm512_unpacklo_epi8(bytes, zero), _mm512_unpackhi_epi8(bytes, zero)};
}

// Back to bytes in pixel order, each lane clamped to 0..255.
MORVELAN_TARGET_AVX512 inline __m512i narrow(Words w) { return _mm512_packus_epi16(w.lo, w.hi); }

// Pixel-order words of pixels 0..31 and 32..63 into unpack order.
MORVELAN_TARGET_AVX512 inline Words to_unpack_order(__m512i first, __m512i second) {
    return {_mm512_permutex2var_epi16(first, load(UNPACK_LO.data()), second),
            _mm512_permutex2var_epi16(first, load(UNPACK_HI.data()), second)};
}

// (pairs . w_pair + singles . w_single) >> 10 per dword, arithmetic, then
// back to words in the order of the unpacked input (saturated to int16).
MORVELAN_TARGET_AVX512 inline __m512i weighted_sum_signed(__m512i pair_lo, __m512i pair_hi, __m512i single_lo,
                                             __m512i single_hi, __m512i w_pair, __m512i w_single) {
    const __m512i lo = _mm512_add_epi32(_mm512_madd_epi16(pair_lo, w_pair), _mm512_madd_epi16(single_lo, w_single));
    const __m512i hi = _mm512_add_epi32(_mm512_madd_epi16(pair_hi, w_pair), _mm512_madd_epi16(single_hi, w_single));
    return _mm512_packs_epi32(_mm512_srai_epi32(lo, 10), _mm512_srai_epi32(hi, 10));
}

// (a * wa + b * wb + c * wc) >> 10 for words a, b, c up to 255, saturated to int16.
MORVELAN_TARGET_AVX512 inline __m512i weighted_sum3(__m512i a, __m512i b, __m512i c, __m512i w_ab, __m512i w_c) {
    const __m512i zero = _mm512_setzero_si512();
    return weighted_sum_signed(_mm512_unpacklo_epi16(a, b), _mm512_unpackhi_epi16(a, b),
                               _mm512_unpacklo_epi16(c, zero), _mm512_unpackhi_epi16(c, zero), w_ab, w_c);
}

struct ColorSetup {
    CurveVectors curve_r, curve_g, curve_b, master;
    bool split_mix;          // chroma_weight + luma_weight == 1024
    __m512i chroma;          // chroma_weight per word
    __m512i mix;             // (chroma_weight, luma_weight) pairs
    __m512i matrix_pair[3];  // (m[3i], m[3i + 1])
    __m512i matrix_single[3];  // (m[3i + 2], 0)
};

struct MonoSetup {
    CurveVectors mono, master;
    __m512i weights_rg, weight_b;
    __m512i tint_r, tint_g, tint_b;
};

// 64 pixels, one byte vector per channel, in pixel order.
struct Pixels {
    __m512i r, g, b;
};

// Luma (306 r + 601 g + 117 b) >> 10 on 16-bit lanes. With
// A = 38 r + 75 g + 14 b and B = 2 r + g + 5 b the sum is 8A + B, so the
// luma is (A + (B >> 3)) >> 7; A stays below 2^15 and maddubs (unsigned
// bytes times signed weights below 128) forms the red-green part exactly.
MORVELAN_TARGET_AVX512 inline __m512i luma16(__m512i rg_bytes, __m512i b) {
    const __m512i a = _mm512_add_epi16(_mm512_maddubs_epi16(rg_bytes, _mm512_set1_epi16(38 | (75 << 8))),
                                       _mm512_mullo_epi16(b, _mm512_set1_epi16(14)));
    const __m512i s = _mm512_add_epi16(_mm512_maddubs_epi16(rg_bytes, _mm512_set1_epi16(2 | (1 << 8))),
                                       _mm512_mullo_epi16(b, _mm512_set1_epi16(5)));
    return _mm512_srli_epi16(_mm512_add_epi16(a, _mm512_srli_epi16(s, 3)), 7);
}

// (c * chroma + l * luma_weight) >> 10, arithmetic. When the weights sum to
// 1024 this is l + ((c - l) * chroma) >> 10, and with |c - l| <= 255 and
// chroma in int16 the high half of ((c - l) * 64) * chroma is that exactly.
MORVELAN_TARGET_AVX512 inline __m512i mix_half(const ColorSetup& s, __m512i c, __m512i l) {
    if (s.split_mix)
        return _mm512_add_epi16(l, _mm512_mulhi_epi16(_mm512_slli_epi16(_mm512_sub_epi16(c, l), 6), s.chroma));
    const __m512i lo = _mm512_srai_epi32(_mm512_madd_epi16(_mm512_unpacklo_epi16(c, l), s.mix), 10);
    const __m512i hi = _mm512_srai_epi32(_mm512_madd_epi16(_mm512_unpackhi_epi16(c, l), s.mix), 10);
    return _mm512_packs_epi32(lo, hi);
}

// master[clamp(mix)] for one channel.
MORVELAN_TARGET_AVX512 inline __m512i saturation_mix(const ColorSetup& s, Words c, Words l) {
    return lookup_curve64(s.master, narrow({mix_half(s, c.lo, l.lo), mix_half(s, c.hi, l.hi)}));
}

MORVELAN_TARGET_AVX512 inline __m512i matrix_channel(const ColorSetup& s, const Words& r, const Words& g, const Words& b, int i) {
    return narrow({weighted_sum3(r.lo, g.lo, b.lo, s.matrix_pair[i], s.matrix_single[i]),
                   weighted_sum3(r.hi, g.hi, b.hi, s.matrix_pair[i], s.matrix_single[i])});
}

MF_STAGE inline Pixels grade_color(const ColorSetup& s, Pixels v, bool matrix) {
    if (matrix) {
        const Words r = widen(v.r), g = widen(v.g), b = widen(v.b);
        v = {matrix_channel(s, r, g, b, 0), matrix_channel(s, r, g, b, 1), matrix_channel(s, r, g, b, 2)};
    }
    const __m512i cr = lookup_curve64(s.curve_r, v.r), cg = lookup_curve64(s.curve_g, v.g),
                  cb = lookup_curve64(s.curve_b, v.b);
    const Words r = widen(cr), g = widen(cg), b = widen(cb);
    const Words l = {luma16(_mm512_unpacklo_epi8(cr, cg), b.lo), luma16(_mm512_unpackhi_epi8(cr, cg), b.hi)};
    return {saturation_mix(s, r, l), saturation_mix(s, g, l), saturation_mix(s, b, l)};
}

// min((t * q) >> 10, 255) = clamp((t * 64 * q) >> 16) while t * 64 fits in 16 bits.
MORVELAN_TARGET_AVX512 inline __m512i tint(Words t6, __m512i q) {
    return narrow({_mm512_mulhi_epu16(t6.lo, q), _mm512_mulhi_epu16(t6.hi, q)});
}

MF_STAGE inline Pixels grade_mono(const MonoSetup& s, Pixels v) {
    const Words r = widen(v.r), g = widen(v.g), b = widen(v.b);
    // The sums are not negative, so packus clamps them as min(sum >> 10, 255).
    const __m512i lum = narrow({weighted_sum3(r.lo, g.lo, b.lo, s.weights_rg, s.weight_b),
                                weighted_sum3(r.hi, g.hi, b.hi, s.weights_rg, s.weight_b)});
    const Words t = widen(lookup_curve64(s.master, lookup_curve64(s.mono, lum)));
    const Words t6 = {_mm512_slli_epi16(t.lo, 6), _mm512_slli_epi16(t.hi, 6)};
    return {tint(t6, s.tint_r), tint(t6, s.tint_g), tint(t6, s.tint_b)};
}

// The channels of 64 pixels as 16-bit lanes, for the steps after the base colour.
struct WidePixels {
    Words r, g, b;
};

// (m * f) >> 10 = (m * 64 * f) >> 16 with f at most 1024.
MORVELAN_TARGET_AVX512 inline Words scale_q10(Words m, Words f) {
    return {_mm512_mulhi_epu16(_mm512_slli_epi16(m.lo, 6), f.lo), _mm512_mulhi_epu16(_mm512_slli_epi16(m.hi, 6), f.hi)};
}

// 1024 - min((terms[x] + row) >> 24, 1024) for 32 columns, in pixel order.
MORVELAN_TARGET_AVX512 inline __m512i vignette_factor32(const uint64_t* terms, __m512i row) {
    const __m512i cap = _mm512_set1_epi64(1024);
    __m512i d[4];
    for (int i = 0; i < 4; ++i)
        d[i] = _mm512_min_epu64(_mm512_srli_epi64(_mm512_add_epi64(load(terms + 8 * i), row), 24), cap);
    const __m512i lo = _mm512_permutex2var_epi16(d[0], load(QWORD_LOW_A.data()), d[1]);
    const __m512i hi = _mm512_permutex2var_epi16(d[2], load(QWORD_LOW_B.data()), d[3]);
    return _mm512_sub_epi16(_mm512_set1_epi16(1024), _mm512_mask_blend_epi16(0xFFFF0000u, lo, hi));
}

// m (255 - D) + n D stays below 2^16 for D up to 255, and (t * 257) >> 16
// then stays below 255, so the clamp never acts.
MORVELAN_TARGET_AVX512 inline __m512i grain_blend(__m512i m, __m512i keep_weight, __m512i noise_term) {
    const __m512i t = _mm512_add_epi16(_mm512_mullo_epi16(m, keep_weight), noise_term);
    return _mm512_mulhi_epu16(t, _mm512_set1_epi16(257));
}

MORVELAN_TARGET_AVX512 inline Words grain_blend(Words m, __m512i keep_weight, Words noise_term) {
    return {grain_blend(m.lo, keep_weight, noise_term.lo), grain_blend(m.hi, keep_weight, noise_term.hi)};
}

// The glow of 16 columns, one rounding per operation in the scalar order,
// truncated where it is > 0 and 0 elsewhere (NaN included).
MORVELAN_TARGET_AVX512 inline __m512i leak_glow(const GradeParams& p, __m512 ly2, __m512i columns) {
    __m512 g = _mm512_sub_ps(_mm512_cvtepu32_ps(columns), _mm512_set1_ps(p.leak_center_x));
    g = _mm512_mul_ps(g, g);
    g = _mm512_add_ps(g, ly2);
    g = _mm512_mul_ps(g, _mm512_set1_ps(p.leak_falloff));
    g = _mm512_mul_ps(g, _mm512_set1_ps(-0.015625f));
    g = _mm512_add_ps(g, _mm512_set1_ps(1024.0f));
    return _mm512_maskz_cvttps_epu32(_mm512_cmp_ps_mask(g, _mm512_setzero_ps(), _CMP_GT_OQ), g);
}

// m + (g * k) >> 10 = m + (g * k * 64) >> 16 with g at most 1024 and k * 64
// in 16 bits; the clamp to 255 is left to narrow().
MORVELAN_TARGET_AVX512 inline Words add_leak(Words m, Words glow, __m512i k64) {
    return {_mm512_add_epi16(m.lo, _mm512_mulhi_epu16(glow.lo, k64)),
            _mm512_add_epi16(m.hi, _mm512_mulhi_epu16(glow.hi, k64))};
}

template <Path path, bool vignette, bool grain, bool leak>
MORVELAN_TARGET_AVX512 void grade_row_avx512(const GradeParams& p, uint64_t row_index, std::span<uint8_t> row) {
    const uint64_t pixels = std::min<uint64_t>(p.width, row.size() / 3);
    if (pixels == 0) return;
    const float yf = static_cast<float>(row_index);

    ColorSetup color{};
    MonoSetup mono{};
    if constexpr (path == Path::mono) {
        mono.mono = load_curve_vectors(p.mono_curve);
        mono.master = load_curve_vectors(p.master_curve);
        mono.weights_rg = pair_weights(static_cast<int32_t>(p.mono_weight_r), static_cast<int32_t>(p.mono_weight_g));
        mono.weight_b = pair_weights(static_cast<int32_t>(p.mono_weight_b), 0);
        mono.tint_r = _mm512_set1_epi16(static_cast<int16_t>(p.mono_tint_q10_r));
        mono.tint_g = _mm512_set1_epi16(static_cast<int16_t>(p.mono_tint_q10_g));
        mono.tint_b = _mm512_set1_epi16(static_cast<int16_t>(p.mono_tint_q10_b));
    } else {
        color.curve_r = load_curve_vectors(p.curve_r);
        color.curve_g = load_curve_vectors(p.curve_g);
        color.curve_b = load_curve_vectors(p.curve_b);
        color.master = load_curve_vectors(p.master_curve);
        color.split_mix = p.chroma_weight + p.luma_weight == 1024;
        color.chroma = _mm512_set1_epi16(static_cast<int16_t>(p.chroma_weight));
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

    // Lane k of state[i] holds the state of pixel 16i + k: 16i + k + 1 steps from the seed.
    __m512i state[4]{};
    __m512i noise_weight{}, keep_weight{};
    if constexpr (grain) {
        const uint32_t seed = (static_cast<uint32_t>(row_index) + 1u) ^ GRAIN_ROW_SEED;
        const __m512i s = _mm512_set1_epi32(static_cast<int32_t>(seed));
        for (int i = 0; i < 4; ++i)
            state[i] = _mm512_add_epi32(_mm512_mullo_epi32(s, load(&LCG_JUMPS.mul[16 * i + 1])),
                                        load(&LCG_JUMPS.add[16 * i + 1]));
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
        leak_r = _mm512_set1_epi16(static_cast<int16_t>(p.leak_color.leak_color_r << 6));
        leak_g = _mm512_set1_epi16(static_cast<int16_t>(p.leak_color.leak_color_g << 6));
        leak_b = _mm512_set1_epi16(static_cast<int16_t>(p.leak_color.leak_color_b << 6));
    }
    const __m512i lane = _mm512_set_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);

    for (uint64_t x0 = 0; x0 < pixels; x0 += BLOCK) {
        uint8_t* px = row.data() + 3 * x0;
        const bool full = pixels - x0 >= BLOCK;
        const uint64_t bytes = 3 * std::min<uint64_t>(BLOCK, pixels - x0);
        const __mmask64 mask0 = byte_mask(bytes);
        const __mmask64 mask1 = byte_mask(bytes > 64 ? bytes - 64 : 0);
        const __mmask64 mask2 = byte_mask(bytes > 128 ? bytes - 128 : 0);
        // Whole steps move exactly their 192 bytes with plain loads and
        // stores; a short last step forms no address past the row.
        __m512i in0, in1, in2;
        if (full) {
            in0 = load(px);
            in1 = load(px + 64);
            in2 = load(px + 128);
        } else {
            in0 = _mm512_maskz_loadu_epi8(mask0, px);
            in1 = mask1 != 0 ? _mm512_maskz_loadu_epi8(mask1, px + 64) : _mm512_setzero_si512();
            in2 = mask2 != 0 ? _mm512_maskz_loadu_epi8(mask2, px + 128) : _mm512_setzero_si512();
        }
        Pixels m{split_rgb_channel64<0>(in0, in1, in2), split_rgb_channel64<1>(in0, in1, in2),
                 split_rgb_channel64<2>(in0, in1, in2)};

        if constexpr (path == Path::mono) {
            m = grade_mono(mono, m);
        } else {
            m = grade_color(color, m, path == Path::matrix);
        }

        if constexpr (vignette || grain || leak) {
            WidePixels w{widen(m.r), widen(m.g), widen(m.b)};

            if constexpr (vignette) {
                const uint64_t* terms = p.vignette_column_terms + x0;
                const Words f = to_unpack_order(vignette_factor32(terms, vignette_row),
                                                vignette_factor32(terms + 32, vignette_row));
                w = {scale_q10(w.r, f), scale_q10(w.g, f), scale_q10(w.b, f)};
            }

            if constexpr (grain) {
                const __m512i top = load(TOP_BYTES.data());
                const __m512i n = _mm512_inserti64x4(
                    _mm512_permutex2var_epi8(state[0], top, state[1]),
                    _mm512_castsi512_si256(_mm512_permutex2var_epi8(state[2], top, state[3])), 1);
                const Words nw = widen(n);
                const Words nd = {_mm512_mullo_epi16(nw.lo, noise_weight), _mm512_mullo_epi16(nw.hi, noise_weight)};
                w = {grain_blend(w.r, keep_weight, nd), grain_blend(w.g, keep_weight, nd),
                     grain_blend(w.b, keep_weight, nd)};
                for (__m512i& s : state) s = _mm512_add_epi32(_mm512_mullo_epi32(s, jump_mul), jump_add);
            }

            if constexpr (leak) {
                const __m512i x = _mm512_add_epi32(_mm512_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(x0))), lane);
                __m512i g[4];
                for (int i = 0; i < 4; ++i)
                    g[i] = leak_glow(p, leak_ly2, _mm512_add_epi32(x, _mm512_set1_epi32(16 * i)));
                const __m512i dword_low = load(DWORD_LOW.data());
                const Words glow = to_unpack_order(_mm512_permutex2var_epi16(g[0], dword_low, g[1]),
                                                   _mm512_permutex2var_epi16(g[2], dword_low, g[3]));
                w = {add_leak(w.r, glow, leak_r), add_leak(w.g, glow, leak_g), add_leak(w.b, glow, leak_b)};
            }

            m = {narrow(w.r), narrow(w.g), narrow(w.b)};
        }

        const __m512i out0 = _mm512_mask_permutexvar_epi8(_mm512_permutex2var_epi8(m.r, load(JOIN_RG<0>.data()), m.g),
                                                          join_b_mask<0>(), load(JOIN_B<0>.data()), m.b);
        const __m512i out1 = _mm512_mask_permutexvar_epi8(_mm512_permutex2var_epi8(m.r, load(JOIN_RG<1>.data()), m.g),
                                                          join_b_mask<1>(), load(JOIN_B<1>.data()), m.b);
        const __m512i out2 = _mm512_mask_permutexvar_epi8(_mm512_permutex2var_epi8(m.r, load(JOIN_RG<2>.data()), m.g),
                                                          join_b_mask<2>(), load(JOIN_B<2>.data()), m.b);
        if (full) {
            _mm512_storeu_si512(px, out0);
            _mm512_storeu_si512(px + 64, out1);
            _mm512_storeu_si512(px + 128, out2);
        } else {
            _mm512_mask_storeu_epi8(px, mask0, out0);
            if (mask1 != 0) _mm512_mask_storeu_epi8(px + 64, mask1, out1);
            if (mask2 != 0) _mm512_mask_storeu_epi8(px + 128, mask2, out2);
        }
    }
}

}  // namespace

MORVELAN_DEFINE_GRADE_ROW_FAMILY(AVX512_GRADE_ROWS, grade_row_avx512);

}  // namespace morvelan

#endif  // __x86_64__
