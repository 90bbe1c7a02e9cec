// The vignette's per-column terms for the vector grading kernels, made once
// per call so that a row reads them with plain loads.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/grading/grade_params.h"

namespace morvelan {

// The table's length is a multiple of this, so that a kernel may read whole
// steps of columns; each vector kernel checks its step against it.
inline constexpr uint32_t VECTOR_COLUMN_PADDING = 64;

// sat_u64(dx * dx) * vignette_scale (mod 2^64) for each column x below the
// width, then zeros up to a multiple of VECTOR_COLUMN_PADDING entries.
std::vector<uint64_t> vignette_column_terms(const GradeParams& params);

}  // namespace morvelan
