// The scalar family of the grading row kernel: the definition that every
// other family must match byte for byte (contract in grade_row.h).
//
// Per pixel: (matrix) -> channel curves -> luma/saturation mix -> master
// curve, or mono luminance -> mono curve -> master curve -> tint; then
// vignette, grain, light leak, store. Integer steps wrap at 32 bits (64 for
// the vignette distance product), so they run on unsigned types and turn
// signed only where a shift must be arithmetic.
#include "engine/grading/grade_row.h"

#include <algorithm>

#include "engine/common/pixel_math.h"
#include "engine/common/saturating.h"

namespace morvelan {
namespace {

// A 32-bit sum or product, wrapped, read back as signed.
constexpr int32_t as_signed(uint32_t v) { return static_cast<int32_t>(v); }

constexpr uint32_t clamp_code(int32_t v) {
    if (v <= 0) return 0;
    if (v >= 255) return 255;
    return static_cast<uint32_t>(v);
}

struct Rgb {
    uint32_t r, g, b;
};

Rgb apply_color_matrix(const std::array<int32_t, 9>& m, Rgb in) {
    auto channel = [&](std::size_t i) {
        const uint32_t sum = static_cast<uint32_t>(m[3 * i]) * in.r +
                             static_cast<uint32_t>(m[3 * i + 1]) * in.g +
                             static_cast<uint32_t>(m[3 * i + 2]) * in.b;
        return clamp_code(as_signed(sum) >> 10);
    };
    return {channel(0), channel(1), channel(2)};
}

Rgb apply_curves_and_saturation(const GradeParams& p, Rgb v) {
    const uint32_t cr = p.curve_r[v.r];
    const uint32_t cg = p.curve_g[v.g];
    const uint32_t cb = p.curve_b[v.b];
    const uint32_t l = luma(cr, cg, cb);
    const uint32_t luma_term = l * static_cast<uint32_t>(p.luma_weight);
    const uint32_t chroma = static_cast<uint32_t>(p.chroma_weight);
    auto mix = [&](uint32_t c) {
        const uint32_t s = clamp_code(as_signed(c * chroma + luma_term) >> 10);
        return static_cast<uint32_t>(p.master_curve[s]);
    };
    return {mix(cr), mix(cg), mix(cb)};
}

Rgb apply_mono(const GradeParams& p, Rgb in) {
    const uint32_t sum = in.r * p.mono_weight_r + in.g * p.mono_weight_g + in.b * p.mono_weight_b;
    const uint32_t lum = std::min<uint32_t>(sum >> 10, 255);
    const uint32_t t = p.master_curve[p.mono_curve[lum]];
    auto tint = [&](uint32_t q10) { return std::min<uint32_t>((t * q10) >> 10, 255); };
    return {tint(p.mono_tint_q10_r), tint(p.mono_tint_q10_g), tint(p.mono_tint_q10_b)};
}

// 1024 at the centre, falling with the squared distance, 0 from 2^34 on.
uint32_t vignette_factor(uint64_t vx, uint64_t vy, uint64_t scale) {
    const uint64_t q = (vx + vy) * scale;
    if ((q >> 34) != 0) return 0;
    return 1024u - static_cast<uint32_t>(q >> 24);
}

// Blends m toward the noise n with weight d out of 255.
uint32_t grain_blend(uint32_t m, uint32_t n, uint32_t d) {
    const uint32_t t = m * (255u - d) + n * d;
    return std::min<uint32_t>((t * 257u) >> 16, 255);
}

uint32_t add_leak(uint32_t m, uint32_t glow, uint32_t color) {
    return std::min<uint32_t>(m + ((glow * color) >> 10), 255);
}

template <Path path, bool vignette, bool grain, bool leak>
void grade_row_pipeline(const GradeParams& p, uint64_t row_index, std::span<uint8_t> row) {
    const uint64_t pixels = std::min<uint64_t>(p.width, row.size() / 3);
    const float yf = static_cast<float>(row_index);

    uint64_t vy = 0;
    if constexpr (vignette) {
        const float dy = yf - p.vignette_center_y;
        vy = sat_u64(dy * dy);
    }
    float ly2 = 0.0f;
    if constexpr (leak) {
        const float ly = yf - p.leak_center_y;
        ly2 = ly * ly;
    }
    uint32_t state = (static_cast<uint32_t>(row_index) + 1u) ^ GRAIN_ROW_SEED;
    const uint32_t grain_d = static_cast<uint32_t>(p.grain_amount);

    uint8_t* px = row.data();
    for (uint64_t x = 0; x < pixels; ++x, px += 3) {
        const float xf = static_cast<float>(static_cast<uint32_t>(x));
        Rgb m{px[0], px[1], px[2]};

        if constexpr (path == Path::mono) {
            m = apply_mono(p, m);
        } else {
            if constexpr (path == Path::matrix) m = apply_color_matrix(p.color_matrix_q10, m);
            m = apply_curves_and_saturation(p, m);
        }

        if constexpr (vignette) {
            const float dx = xf - p.vignette_center_x;
            const uint32_t f = vignette_factor(sat_u64(dx * dx), vy, p.vignette_scale);
            m = {(m.r * f) >> 10, (m.g * f) >> 10, (m.b * f) >> 10};
        }

        if constexpr (grain) {
            state = lcg_next(state);
            const uint32_t n = state >> 24;
            m = {grain_blend(m.r, n, grain_d), grain_blend(m.g, n, grain_d),
                 grain_blend(m.b, n, grain_d)};
        }

        if constexpr (leak) {
            float glow = xf - p.leak_center_x;
            glow = glow * glow;
            glow = glow + ly2;
            glow = glow * p.leak_falloff;
            glow = glow * -0.015625f;
            glow = glow + 1024.0f;
            if (glow > 0.0f) {  // false for NaN
                const uint32_t g = sat_u32(glow);
                m = {add_leak(m.r, g, p.leak_color.leak_color_r),
                     add_leak(m.g, g, p.leak_color.leak_color_g),
                     add_leak(m.b, g, p.leak_color.leak_color_b)};
            }
        }

        px[0] = static_cast<uint8_t>(m.r);
        px[1] = static_cast<uint8_t>(m.g);
        px[2] = static_cast<uint8_t>(m.b);
    }
}

}  // namespace

MORVELAN_DEFINE_GRADE_ROW_FAMILY(SCALAR_GRADE_ROWS, grade_row_pipeline);

}  // namespace morvelan
