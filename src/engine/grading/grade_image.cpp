// The grading pass: set-up on the calling thread, then the rows on the pool.
#include "engine/grading/grade_image.h"

#include <vector>

#include "engine/grading/grade_params.h"
#include "engine/grading/grade_row.h"
#include "engine/grading/grade_row_family_choice.h"
#include "engine/grading/tone_curves.h"
#include "engine/grading/vignette_column_terms.h"
#include "platform/worker_pool.h"

namespace morvelan {

void grade_image_with_family(std::span<uint8_t> buffer, uint32_t width, uint32_t height,
                             const FilmParams& params, KernelFamily family) {
    const ToneCurves curves = build_tone_curves(params);
    GradeParams grade = make_grade_params(params, width, height, curves);
    const GradeFeatures features = grade_features(params);
    const GradeRowFamily& rows = choose_grade_row_family(family, grade, features);
    // The vector kernels read the vignette's column terms from one table per call.
    std::vector<uint64_t> column_terms;
    if (&rows != &SCALAR_GRADE_ROWS && features.vignette_on) {
        column_terms = vignette_column_terms(grade);
        grade.vignette_column_terms = column_terms.data();
    }
    const GradeRowFn grade_row = choose_grade_row(features, rows).grade_row;
    // One image row per pool row, so the row index is y; width 0 is refused here.
    parallel_for_each_row(buffer, uint64_t{width} * 3,
                          [&](uint64_t row_index, std::span<uint8_t> row) {
                              grade_row(grade, row_index, row);
                          });
}

void grade_image(std::span<uint8_t> buffer, uint32_t width, uint32_t height, const FilmParams& params) {
    grade_image_with_family(buffer, width, height, params, best_kernel_family());
}

}  // namespace morvelan
