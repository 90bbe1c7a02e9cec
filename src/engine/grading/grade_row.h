// The row kernels of the grading pass: one variant per combination of path
// (rgb, matrix, mono) and the vignette, grain and light-leak steps, so that
// no pixel tests a feature. The scalar family here is the reference every
// other kernel family must match byte for byte; a family is a table of 24
// variants in the order of `grade_row_variant_index`.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/grading/grade_params.h"

namespace morvelan {

// Rewrites min(width, row.size() / 3) pixels of `row` in place; bytes after
// them stay as they are. `row_index` is the image row.
using GradeRowFn = void (*)(const GradeParams& params, uint64_t row_index, std::span<uint8_t> row);

struct GradeRowVariant {
    const char* name;
    GradeRowFn grade_row;
};

inline constexpr std::size_t GRADE_ROW_VARIANT_COUNT = 24;

using GradeRowFamily = std::array<GradeRowVariant, GRADE_ROW_VARIANT_COUNT>;

// Path (rgb 0, matrix 1, mono 2) * 8 + vignette * 4 + leak * 2 + grain.
constexpr std::size_t grade_row_variant_index(const GradeFeatures& features) {
    const std::size_t path = features.mono_path ? 2 : features.matrix_on ? 1 : 0;
    return path * 8 + (features.vignette_on ? 4 : 0) + (features.leak_on ? 2 : 0) +
           (features.grain_on ? 1 : 0);
}

extern const GradeRowFamily SCALAR_GRADE_ROWS;

inline const GradeRowVariant& choose_grade_row(const GradeFeatures& features,
                                               const GradeRowFamily& family = SCALAR_GRADE_ROWS) {
    return family[grade_row_variant_index(features)];
}

}  // namespace morvelan
