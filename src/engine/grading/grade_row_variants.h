// The one list of the grading row kernel's 24 variants, and what picks one.
//
// Every kernel family (scalar, AVX2, AVX-512) builds its table from
// GRADE_ROW_VARIANTS with make_grade_row_family(), and the tests walk the
// same list, so a new variant or step is added here and nowhere else.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/grading/grade_params.h"

namespace morvelan {

// The base colour of a pixel: channel curves and saturation (rgb), the
// colour matrix first (matrix), or the monochrome luminance (mono).
enum class Path { rgb, matrix, mono };

// The grain generator of row y starts at (y mod 2^32 + 1) XOR this seed.
inline constexpr uint32_t GRAIN_ROW_SEED = 123456789u;

// The optional steps after the base colour, in the order a pixel takes them.
struct GradeRowSteps {
    bool vignette = false;
    bool grain = false;
    bool leak = false;
};

struct GradeRowVariantKey {
    const char* name;
    Path path;
    GradeRowSteps steps;
};

// In the order of grade_row_variant_index (checked below).
// clang-format off
inline constexpr GradeRowVariantKey GRADE_ROW_VARIANTS[] = {
    {"grade_row_rgb",                        Path::rgb,    {}},
    {"grade_row_rgb_grain",                  Path::rgb,    {.grain = true}},
    {"grade_row_rgb_leak",                   Path::rgb,    {.leak = true}},
    {"grade_row_rgb_grain_leak",             Path::rgb,    {.grain = true, .leak = true}},
    {"grade_row_rgb_vignette",               Path::rgb,    {.vignette = true}},
    {"grade_row_rgb_vignette_grain",         Path::rgb,    {.vignette = true, .grain = true}},
    {"grade_row_rgb_vignette_leak",          Path::rgb,    {.vignette = true, .leak = true}},
    {"grade_row_rgb_vignette_grain_leak",    Path::rgb,    {.vignette = true, .grain = true, .leak = true}},
    {"grade_row_matrix",                     Path::matrix, {}},
    {"grade_row_matrix_grain",               Path::matrix, {.grain = true}},
    {"grade_row_matrix_leak",                Path::matrix, {.leak = true}},
    {"grade_row_matrix_grain_leak",          Path::matrix, {.grain = true, .leak = true}},
    {"grade_row_matrix_vignette",            Path::matrix, {.vignette = true}},
    {"grade_row_matrix_vignette_grain",      Path::matrix, {.vignette = true, .grain = true}},
    {"grade_row_matrix_vignette_leak",       Path::matrix, {.vignette = true, .leak = true}},
    {"grade_row_matrix_vignette_grain_leak", Path::matrix, {.vignette = true, .grain = true, .leak = true}},
    {"grade_row_mono",                       Path::mono,   {}},
    {"grade_row_mono_grain",                 Path::mono,   {.grain = true}},
    {"grade_row_mono_leak",                  Path::mono,   {.leak = true}},
    {"grade_row_mono_grain_leak",            Path::mono,   {.grain = true, .leak = true}},
    {"grade_row_mono_vignette",              Path::mono,   {.vignette = true}},
    {"grade_row_mono_vignette_grain",        Path::mono,   {.vignette = true, .grain = true}},
    {"grade_row_mono_vignette_leak",         Path::mono,   {.vignette = true, .leak = true}},
    {"grade_row_mono_vignette_grain_leak",   Path::mono,   {.vignette = true, .grain = true, .leak = true}},
};
// clang-format on

inline constexpr std::size_t GRADE_ROW_VARIANT_COUNT = std::size(GRADE_ROW_VARIANTS);

// Path (rgb 0, matrix 1, mono 2) * 8 + vignette * 4 + leak * 2 + grain.
constexpr std::size_t grade_row_variant_index(const GradeFeatures& features) {
    const std::size_t path = features.mono_path ? 2 : features.matrix_on ? 1 : 0;
    return path * 8 + (features.vignette_on ? 4 : 0) + (features.leak_on ? 2 : 0) +
           (features.grain_on ? 1 : 0);
}

// The features that pick variant `index`.
constexpr GradeFeatures grade_row_variant_features(std::size_t index) {
    const GradeRowVariantKey& key = GRADE_ROW_VARIANTS[index];
    return {.mono_path = key.path == Path::mono,
            .vignette_on = key.steps.vignette,
            .grain_on = key.steps.grain,
            .matrix_on = key.path == Path::matrix,
            .leak_on = key.steps.leak};
}

constexpr bool variants_follow_their_index() {
    for (std::size_t i = 0; i < GRADE_ROW_VARIANT_COUNT; ++i)
        if (grade_row_variant_index(grade_row_variant_features(i)) != i) return false;
    return true;
}
static_assert(GRADE_ROW_VARIANT_COUNT == 24);
static_assert(variants_follow_their_index());

}  // namespace morvelan
