// The vector kernel families of the grading row kernel and the per-call
// choice between them and the scalar family. A vector variant gives the
// scalar variant's bytes exactly, but only for parameters inside the ranges
// its lanes hold; the choice is made once per call from the parameters.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/grading/grade_params.h"
#include "engine/grading/grade_row.h"
#include "engine/common/pixel_math.h"
#include "platform/cpu_features.h"

namespace morvelan {

// The table of `family`, in the order and with the names of
// SCALAR_GRADE_ROWS; null for the scalar family and off x86-64. The vector
// variants assume vector_grade_rows_handle() and, with the vignette, a
// column-term table in `vignette_column_terms`.
const GradeRowFamily* vector_grade_rows(KernelFamily family);

// True when the vector families reproduce the scalar kernel for these
// parameters: Q10 weights within int16 (madd), tints within uint16, grain
// weight 0..255, leak colours up to 1023 with a falloff that is not
// negative (glow at most 1024), and a vignette width whose column table
// stays small.
bool vector_grade_rows_handle(const GradeParams& params, const GradeFeatures& features);

// sat_u64(dx * dx) * vignette_scale (mod 2^64) for each column x below the
// width, then zeros up to a multiple of VECTOR_COLUMN_PADDING entries, so
// that a vector kernel may read whole blocks.
inline constexpr uint32_t VECTOR_COLUMN_PADDING = 64;
std::vector<uint64_t> vignette_column_terms(const GradeParams& params);

// The family that runs a call: `preferred` when it is a vector family that
// handles the parameters, else the scalar one.
const GradeRowFamily& choose_grade_row_family(KernelFamily preferred, const GradeParams& params,
                                              const GradeFeatures& features);

// The grain generator k steps on: state_k = mul[k] * state_0 + add[k] (mod 2^32).
struct LcgJumps {
    std::array<uint32_t, 65> mul;
    std::array<uint32_t, 65> add;
};

constexpr LcgJumps make_lcg_jumps() {
    LcgJumps j{};
    j.mul[0] = 1;
    j.add[0] = 0;
    for (std::size_t k = 1; k < j.mul.size(); ++k) {
        j.mul[k] = j.mul[k - 1] * 1664525u;
        j.add[k] = lcg_next(j.add[k - 1]);
    }
    return j;
}

inline constexpr LcgJumps LCG_JUMPS = make_lcg_jumps();

}  // namespace morvelan
