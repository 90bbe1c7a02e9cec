// The per-image set-up of the grading pass: the five features that pick the
// row kernel variant, and GradeParams, the one read-only record that every
// row of the pass receives.
#pragma once

#include <array>
#include <cstdint>

#include "engine/common/byte_curve.h"
#include "engine/looks/film_params.h"
#include "engine/grading/tone_curves.h"

namespace morvelan {

struct GradeFeatures {
    bool mono_path;    // monochrome != 0
    bool vignette_on;  // vignette_strength > 0.0 (NaN and -0.0 are off)
    bool grain_on;     // grain_amount > 0, signed
    bool matrix_on;    // colour side only: some entry differs from the identity
    bool leak_on;      // any leak colour channel != 0
};

GradeFeatures grade_features(const FilmParams& params);

// Everything a row needs, filled before the pass and never written during
// it. Held by value (the curves included) so that it lives on the caller's
// stack and rows share it by reference. Integer factors are Q10 (1024 = 1.0)
// unless noted.
struct GradeParams {
    float vignette_center_y;
    float leak_center_y;
    uint32_t width;
    uint32_t mono_weight_r;
    uint32_t mono_weight_g;
    uint32_t mono_weight_b;
    ByteCurve mono_curve;
    ByteCurve master_curve;
    uint32_t mono_tint_q10_r;
    uint32_t mono_tint_q10_g;
    uint32_t mono_tint_q10_b;
    std::array<int32_t, 9> color_matrix_q10;  // row-major, row i gives output channel i
    ByteCurve curve_r;
    ByteCurve curve_g;
    ByteCurve curve_b;
    int32_t luma_weight;
    int32_t chroma_weight;
    float vignette_center_x;
    uint64_t vignette_scale;  // Q24; 0 when the vignette is off
    int32_t grain_amount;     // the record's value, unchanged
    float leak_center_x;
    float leak_falloff;       // 0.0 when the leak is off
    FilmParams leak_color;    // the look's record; the leak reads leak_color_r/g/b
    // Vector row kernels only, vignette variants: vx[x] * vignette_scale
    // (mod 2^64) per column, set by the pass; the scalar kernel ignores it.
    const uint64_t* vignette_column_terms = nullptr;
};

// Squared distance from the image centre to a corner; each square is
// rounded, then the sum.
float half_diagonal_sq(float center_x, float center_y);

GradeParams make_grade_params(const FilmParams& params, uint32_t width, uint32_t height,
                              const ToneCurves& curves);

}  // namespace morvelan
