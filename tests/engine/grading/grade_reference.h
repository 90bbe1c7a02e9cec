// A plain, step-by-step model of one graded row, for checking the row
// kernels: one function, every feature an if, wide integers wrapped by hand.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/grading/grade_params.h"
#include "engine/common/saturating.h"

namespace morvelan::testing {

// Keeps the low 32 bits and reads them as two's complement, as an int32 overflow wraps: 0x80000000
// gives -2147483648, and 2^32 + 5 gives 5.
inline int64_t wrap_signed32(int64_t v) {
    const int64_t low = v & 0xFFFFFFFFll;
    return low >= 0x80000000ll ? low - 0x100000000ll : low;
}

// Models uint32 arithmetic: the sums and products are formed in 64 bits, then cut to their low 32
// bits.
inline uint64_t wrap_unsigned32(uint64_t v) { return v & 0xFFFFFFFFull; }

inline int64_t clamp_0_255(int64_t v) { return v <= 0 ? 0 : v >= 255 ? 255 : v; }

// The row is taken by value and returned graded. Only min(width, size / 3) whole pixels change.
// With width 3 and 7 bytes, two pixels are graded and byte 6 is left as it was.
inline std::vector<uint8_t> reference_grade_row(const GradeParams& p, const GradeFeatures& f,
                                                uint64_t row_index, std::vector<uint8_t> row) {
    const uint64_t pixels = std::min<uint64_t>(p.width, row.size() / 3);
    const float yf = static_cast<float>(row_index);
    // The grain seed is the row index mod 2^32, plus one, wrapped again, then XORed with
    // 123456789. So row 2^32 + 5 seeds as row 5, and row 2^32 - 1 seeds from 0.
    uint64_t state = (((row_index % 0x100000000ull) + 1) % 0x100000000ull) ^ 123456789ull;

    for (uint64_t x = 0; x < pixels; ++x) {
        const int64_t in[3] = {row[3 * x], row[3 * x + 1], row[3 * x + 2]};
        int64_t m[3];

        // Mono path: the weighted sum wraps at 32 bits, is shifted down by 10 and capped at 255,
        // then goes through the mono curve before the master curve. Each channel is then the Q10
        // tint of that one tone.
        if (f.mono_path) {
            const uint64_t sum = wrap_unsigned32(uint64_t(in[0]) * p.mono_weight_r +
                                                 uint64_t(in[1]) * p.mono_weight_g +
                                                 uint64_t(in[2]) * p.mono_weight_b);
            const uint64_t lum = std::min<uint64_t>(sum >> 10, 255);
            const uint64_t t = p.master_curve[p.mono_curve[lum]];
            const uint64_t tints[3] = {p.mono_tint_q10_r, p.mono_tint_q10_g, p.mono_tint_q10_b};
            for (int c = 0; c < 3; ++c)
                m[c] = int64_t(std::min<uint64_t>(wrap_unsigned32(t * tints[c]) >> 10, 255));
        } else {
            int64_t v[3] = {in[0], in[1], in[2]};
            if (f.matrix_on) {
                for (int i = 0; i < 3; ++i) {
                    const int64_t s = wrap_signed32(p.color_matrix_q10[3 * i] * in[0] +
                                                    p.color_matrix_q10[3 * i + 1] * in[1] +
                                                    p.color_matrix_q10[3 * i + 2] * in[2]);
                    v[i] = clamp_0_255(s >> 10);
                }
            }
            const int64_t curved[3] = {p.curve_r[v[0]], p.curve_g[v[1]], p.curve_b[v[2]]};
            // These weights sum to 1024, so l stays within 0..255 for curve outputs.
            const int64_t l = (306 * curved[0] + 601 * curved[1] + 117 * curved[2]) >> 10;
            const int64_t big_l = wrap_signed32(l * p.luma_weight);
            for (int c = 0; c < 3; ++c) {
                // The chroma product wraps at 32 bits on its own before the luma term is added,
                // then the sum wraps again.
                const int64_t s = wrap_signed32(wrap_signed32(curved[c] * p.chroma_weight) + big_l);
                m[c] = p.master_curve[clamp_0_255(s >> 10)];
            }
        }

        // Vignette, grain and leak always apply in this order to the already mapped channels m.
        const float xf = static_cast<float>(x);
        if (f.vignette_on) {
            const float dy = yf - p.vignette_center_y;
            const float dx = xf - p.vignette_center_x;
            const uint64_t q = (sat_u64(dx * dx) + sat_u64(dy * dy)) * p.vignette_scale;
            // When q is 2^34 or more, the factor is forced to 0. Below that, q >> 24 is at most
            // 1023, so q = 2^34 - 1 still keeps a factor of 1.
            const int64_t factor = q >= (uint64_t{1} << 34) ? 0 : 1024 - int64_t(q >> 24);
            for (int64_t& c : m) c = (c * factor) >> 10;
        }
        if (f.grain_on) {
            // The state steps before its first use, so pixel 0 already uses one step from the
            // seed. All three channels of a pixel share one noise byte n.
            state = wrap_unsigned32(state * 1664525ull + 1013904223ull);
            const uint64_t n = state >> 24;
            const uint64_t d = static_cast<uint32_t>(p.grain_amount);
            for (int64_t& c : m) {
                // Blends c(255 - D) + nD, then (t x 257) >> 16 divides by about 255. D is
                // grain_amount cut to uint32, so a negative amount becomes a large weight.
                const uint64_t t = wrap_unsigned32(uint64_t(c) * wrap_unsigned32(255 - d) + n * d);
                c = int64_t(std::min<uint64_t>(wrap_unsigned32(t * 257) >> 16, 255));
            }
        }
        if (f.leak_on) {
            const float ly = yf - p.leak_center_y;
            const float lx = xf - p.leak_center_x;
            const float d2 = lx * lx + ly * ly;  // each square rounded, then the sum
            // glow = 1024 - d2 x falloff / 64. A NaN falloff makes glow NaN, the test below fails,
            // and the pixel keeps its value.
            const float glow = d2 * p.leak_falloff * -0.015625f + 1024.0f;
            if (glow > 0.0f) {
                const uint64_t g = sat_u32(glow);
                const uint64_t colors[3] = {p.leak_color.leak_color_r, p.leak_color.leak_color_g,
                                            p.leak_color.leak_color_b};
                for (int c = 0; c < 3; ++c)
                    m[c] = int64_t(std::min<uint64_t>(uint64_t(m[c]) + (wrap_unsigned32(g * colors[c]) >> 10), 255));
            }
        }
        for (int c = 0; c < 3; ++c) row[3 * x + c] = static_cast<uint8_t>(m[c]);
    }
    return row;
}

}  // namespace morvelan::testing
