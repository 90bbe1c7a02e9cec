// Which kernel family grades a call: chosen once per call from the preferred
// family and the parameters, so that every row of the call runs the same one.
#pragma once

#include "engine/grading/grade_params.h"
#include "engine/grading/grade_row.h"
#include "platform/cpu_features.h"

namespace morvelan {

// The table of a vector `family`; null for the scalar family and off x86-64.
// Its variants assume within_vector_grade_ranges() and, with the vignette,
// a table from vignette_column_terms() in params.vignette_column_terms.
const GradeRowFamily* vector_grade_row_family(KernelFamily family);

// `preferred` when it is a vector family and the parameters lie within its
// ranges, else SCALAR_GRADE_ROWS. The caller makes sure the processor runs
// `preferred`.
const GradeRowFamily& choose_grade_row_family(KernelFamily preferred, const GradeParams& params,
                                              const GradeFeatures& features);

}  // namespace morvelan
