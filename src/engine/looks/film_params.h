// The parameter record of one table look. Plain data: filled by the look
// table, read by the grading pass and the two post passes.
#pragma once

#include <array>
#include <cstdint>

namespace morvelan {

// The colour matrix that changes nothing: the default of every record, and
// what the grading pass compares a record's matrix with to skip that step.
inline constexpr std::array<float, 9> IDENTITY_MATRIX = {1, 0, 0, 0, 1, 0, 0, 0, 1};

struct FilmParams {
    float gain_r;
    float gain_g;
    float gain_b;
    float saturation;
    float contrast;
    float brightness;
    int32_t shadow_tint_r;
    int32_t shadow_tint_g;
    int32_t shadow_tint_b;
    int32_t highlight_tint_r;
    int32_t highlight_tint_g;
    int32_t highlight_tint_b;
    int32_t black_lift;
    int32_t white_offset;
    int32_t grain_amount;
    float vignette_strength;
    float mono_tint_r;
    float mono_tint_g;
    float mono_tint_b;
    std::array<float, 9> color_matrix;  // row-major, row i gives output channel i
    float s_curve_mix;
    uint32_t leak_color_r;
    uint32_t leak_color_g;
    uint32_t leak_color_b;
    int32_t halation_strength;
    int32_t halation_threshold;
    int32_t halation_tint_r;
    int32_t halation_tint_g;
    int32_t halation_tint_b;
    int32_t aberration_px;
    uint8_t leak_corner;
    uint8_t monochrome;
};

}  // namespace morvelan
