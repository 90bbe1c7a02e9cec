// The registry of the grading kernel families and the per-call choice.
#include "engine/grading/grade_row_family_choice.h"

#include "engine/grading/vector_grade_ranges.h"

namespace morvelan {

// Uses the same mapping as vector_grade_rows: the AVX-512 or AVX2 table on x86-64, and null for
// scalar or on other targets, where the switch is compiled out.
const GradeRowFamily* vector_grade_row_family(KernelFamily family) {
#if defined(__x86_64__)
    switch (family) {
        case KernelFamily::avx512: return &AVX512_GRADE_ROWS;
        case KernelFamily::avx2: return &AVX2_GRADE_ROWS;
        case KernelFamily::scalar: break;
    }
#else
    (void)family;
#endif
    return nullptr;
}

const GradeRowFamily& choose_grade_row_family(KernelFamily preferred, const GradeParams& params,
                                              const GradeFeatures& features) {
    const GradeRowFamily* family = vector_grade_row_family(preferred);
    // The range check runs only when a vector table exists, and any failure yields the scalar
    // table for the whole call.
    if (family != nullptr && within_vector_grade_ranges(params, features)) return *family;
    return SCALAR_GRADE_ROWS;
}

}  // namespace morvelan
