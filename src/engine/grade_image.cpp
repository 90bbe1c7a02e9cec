#include "engine/grade_image.h"

#include "engine/grade_params.h"
#include "engine/grade_row.h"
#include "engine/tone_curves.h"
#include "platform/worker_pool.h"

namespace morvelan {

void grade_image(std::span<uint8_t> buffer, uint32_t width, uint32_t height, const FilmParams& params) {
    const ToneCurves curves = build_tone_curves(params);
    const GradeParams grade = make_grade_params(params, width, height, curves);
    const GradeRowFn grade_row = choose_grade_row(grade_features(params)).grade_row;
    // One image row per pool row, so the row index is y; width 0 is refused here.
    parallel_for_each_row(buffer, uint64_t{width} * 3,
                          [&](uint64_t row_index, std::span<uint8_t> row) {
                              grade_row(grade, row_index, row);
                          });
}

}  // namespace morvelan
