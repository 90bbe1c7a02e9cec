// The range check of the vector grading kernels.
#include "engine/grading/vector_grade_ranges.h"

namespace morvelan {
namespace {

// True for -32768 .. 32767, the values a signed 16-bit lane holds.
constexpr bool fits_int16(int32_t v) { return v >= -32768 && v <= 32767; }

}  // namespace

bool within_vector_grade_ranges(const GradeParams& p, const GradeFeatures& f) {
    // The mono path checks only the mono weights and tints, and the colour path only its luma,
    // chroma and matrix weights. The weights and tints are unsigned, so only their upper bounds
    // can fail.
    if (f.mono_path) {
        for (uint32_t w : {p.mono_weight_r, p.mono_weight_g, p.mono_weight_b})
            if (w > 32767) return false;
        for (uint32_t t : {p.mono_tint_q10_r, p.mono_tint_q10_g, p.mono_tint_q10_b})
            if (t > 65535) return false;
    } else {
        if (!fits_int16(p.luma_weight) || !fits_int16(p.chroma_weight)) return false;
        if (f.matrix_on)
            for (int32_t m : p.color_matrix_q10)
                if (!fits_int16(m)) return false;
    }
    if (f.grain_on && (p.grain_amount < 0 || p.grain_amount > 255)) return false;
    if (f.leak_on) {
        if (p.leak_falloff < 0.0f) return false;  // NaN passes: its glow is never > 0
        for (uint32_t k : {p.leak_color.leak_color_r, p.leak_color.leak_color_g,
                           p.leak_color.leak_color_b})
            if (k > 1023) return false;
    }
    // A width of exactly MAX_VIGNETTE_TABLE_WIDTH still passes; one column more grades scalar.
    if (f.vignette_on && p.width > MAX_VIGNETTE_TABLE_WIDTH) return false;
    return true;
}

}  // namespace morvelan
