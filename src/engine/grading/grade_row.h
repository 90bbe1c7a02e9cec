// The grading row kernel's interface: one variant per entry of
// GRADE_ROW_VARIANTS, so that no pixel tests a feature, in three kernel
// families of 24 variants each.
//
// Contract of every variant (grade_row):
// Reads: the shared GradeParams (curves, Q10 factors, vignette and leak
// geometry, grain amount, leak colour), the row index and the row's bytes;
// the vector families also read params.vignette_column_terms in their
// vignette variants.
// Writes: the first min(width, row.size() / 3) pixels of the row, in place;
// bytes after them stay as they are.
// Assumes: nothing writes GradeParams while rows run; the row index is the
// image row (it places the vignette and the leak and seeds the grain).
// SCALAR_GRADE_ROWS is the definition; a vector family gives its bytes
// exactly, but only for parameters inside within_vector_grade_ranges()
// (vector_grade_ranges.h) and on a processor that runs the family.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

#include "engine/grading/grade_params.h"
#include "engine/grading/grade_row_variants.h"

namespace morvelan {

using GradeRowFn = void (*)(const GradeParams& params, uint64_t row_index, std::span<uint8_t> row);

struct GradeRowVariant {
    const char* name;
    GradeRowFn grade_row;
};

// A family: its variants in the order and with the names of GRADE_ROW_VARIANTS.
using GradeRowFamily = std::array<GradeRowVariant, GRADE_ROW_VARIANT_COUNT>;

extern const GradeRowFamily SCALAR_GRADE_ROWS;
#if defined(__x86_64__)
extern const GradeRowFamily AVX2_GRADE_ROWS;
extern const GradeRowFamily AVX512_GRADE_ROWS;
#endif

inline const GradeRowVariant& choose_grade_row(const GradeFeatures& features,
                                               const GradeRowFamily& family = SCALAR_GRADE_ROWS) {
    return family[grade_row_variant_index(features)];
}

// The table of a family from its kernel template: `Kernels::row<path,
// vignette, grain, leak>` is the variant with those steps.
template <typename Kernels>
constexpr GradeRowFamily make_grade_row_family() {
    return []<std::size_t... I>(std::index_sequence<I...>) {
        return GradeRowFamily{{GradeRowVariant{
            GRADE_ROW_VARIANTS[I].name,
            Kernels::template row<GRADE_ROW_VARIANTS[I].path, GRADE_ROW_VARIANTS[I].steps.vignette,
                                  GRADE_ROW_VARIANTS[I].steps.grain, GRADE_ROW_VARIANTS[I].steps.leak>}...}};
    }(std::make_index_sequence<GRADE_ROW_VARIANT_COUNT>{});
}

// Defines the family `table` from the function template `kernel<Path path,
// bool vignette, bool grain, bool leak>`, in namespace morvelan, once per
// family; the table is filled before any code runs.
#define MORVELAN_DEFINE_GRADE_ROW_FAMILY(table, kernel)                          \
    namespace {                                                                   \
    struct table##_KERNELS {                                                      \
        template <Path path, bool vignette, bool grain, bool leak>                \
        static constexpr GradeRowFn row = kernel<path, vignette, grain, leak>;    \
    };                                                                            \
    }                                                                             \
    constinit const GradeRowFamily table = make_grade_row_family<table##_KERNELS>()

}  // namespace morvelan
