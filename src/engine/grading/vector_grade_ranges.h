// The range check of the vector grading kernels: the parameters for which
// their 16-bit and 32-bit lanes reproduce the scalar kernel byte for byte.
#pragma once

#include <cstdint>

#include "engine/grading/grade_params.h"

namespace morvelan {

// The vignette table costs 8 bytes per column; wider images grade scalar.
inline constexpr uint32_t MAX_VIGNETTE_TABLE_WIDTH = uint32_t{1} << 20;

// True when the vector families reproduce the scalar kernel for these
// parameters: Q10 weights within int16 (madd), tints within uint16, grain
// weight 0..255, leak colours up to 1023 with a falloff that is not
// negative (glow at most 1024), and a vignette width whose column table
// stays small. Only the steps that `features` turns on are checked.
bool within_vector_grade_ranges(const GradeParams& params, const GradeFeatures& features);

}  // namespace morvelan
