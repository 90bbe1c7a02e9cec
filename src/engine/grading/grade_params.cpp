// Per-image set-up of the grading pass: the features and GradeParams of one call.
#include "engine/grading/grade_params.h"

#include <algorithm>

#include "engine/common/saturating.h"

namespace morvelan {

GradeFeatures grade_features(const FilmParams& params) {
    GradeFeatures features{};
    features.mono_path = params.monochrome != 0;
    features.vignette_on = params.vignette_strength > 0.0f;
    features.grain_on = params.grain_amount > 0;
    if (!features.mono_path) {
        // Exact equality: -0.0 matches 0, a NaN entry never matches.
        for (std::size_t k = 0; k < IDENTITY_MATRIX.size(); ++k) {
            if (!(params.color_matrix[k] == IDENTITY_MATRIX[k])) {
                features.matrix_on = true;
                break;
            }
        }
    }
    features.leak_on =
        params.leak_color_r != 0 || params.leak_color_g != 0 || params.leak_color_b != 0;
    return features;
}

float half_diagonal_sq(float center_x, float center_y) {
    const float xx = center_x * center_x;
    const float yy = center_y * center_y;
    return xx + yy;
}

GradeParams make_grade_params(const FilmParams& params, uint32_t width, uint32_t height,
                              const ToneCurves& curves) {
    const GradeFeatures features = grade_features(params);
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);

    GradeParams grade{};
    grade.width = width;
    grade.mono_curve = curves.mono_curve;
    grade.master_curve = curves.master_curve;
    grade.curve_r = curves.curve_r;
    grade.curve_g = curves.curve_g;
    grade.curve_b = curves.curve_b;

    grade.mono_weight_r = sat_u32(params.gain_r * 1024.0f);
    grade.mono_weight_g = sat_u32(params.gain_g * 1024.0f);
    grade.mono_weight_b = sat_u32(params.gain_b * 1024.0f);
    grade.luma_weight = sat_i32((1.0f - params.saturation) * 1024.0f);
    grade.chroma_weight = sat_i32(params.saturation * 1024.0f);
    grade.mono_tint_q10_r = sat_u32(params.mono_tint_r * 1024.0f);
    grade.mono_tint_q10_g = sat_u32(params.mono_tint_g * 1024.0f);
    grade.mono_tint_q10_b = sat_u32(params.mono_tint_b * 1024.0f);
    for (std::size_t k = 0; k < grade.color_matrix_q10.size(); ++k)
        grade.color_matrix_q10[k] = sat_i32(params.color_matrix[k] * 1024.0f);

    // The centre is half the size, not (size - 1) / 2.
    grade.vignette_center_x = w * 0.5f;
    grade.vignette_center_y = h * 0.5f;
    const float diagonal_sq = half_diagonal_sq(grade.vignette_center_x, grade.vignette_center_y);
    if (features.vignette_on) {
        // The darkening reaches vignette_strength at the half diagonal.
        const float scaled = params.vignette_strength * 16777216.0f * 1024.0f;
        grade.vignette_scale = sat_u64(scaled / diagonal_sq);
    }

    grade.grain_amount = params.grain_amount;

    // The corners lie one column or row beyond the last pixel.
    switch (params.leak_corner) {
        case 1: grade.leak_center_x = w; grade.leak_center_y = 0.0f; break;
        case 2: grade.leak_center_x = 0.0f; grade.leak_center_y = h; break;
        case 3: grade.leak_center_x = w; grade.leak_center_y = h; break;
        default: grade.leak_center_x = 0.0f; grade.leak_center_y = 0.0f; break;
    }
    // The glow falls from 1024 at the centre to 0 at the half diagonal.
    if (features.leak_on) grade.leak_falloff = 65536.0f / std::max(diagonal_sq, 1.0f);
    grade.leak_color = params;
    return grade;
}

}  // namespace morvelan
