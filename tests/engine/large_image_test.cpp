// An image of more than 4 GiB (40000 x 36000 pixels, 4.32 GB) through a
// table look: rows before and past the 2^32-byte mark must equal the row
// kernel applied on its own to a copy of the same row bytes. Opt-in, as it
// needs about 4.4 GB of memory: MORVELAN_LARGE_TESTS=1.

#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "engine/grading/grade_params.h"
#include "engine/grading/grade_row.h"
#include "engine/look.h"
#include "engine/looks/look_table.h"
#include "engine/common/pixel_math.h"
#include "engine/grading/tone_curves.h"
#include "platform/worker_pool.h"

namespace morvelan {
namespace {

constexpr uint32_t WIDTH = 40000;
constexpr uint32_t HEIGHT = 36000;
constexpr uint64_t ROW_BYTES = uint64_t{WIDTH} * 3;

bool large_tests_wanted() {
    const char* value = std::getenv("MORVELAN_LARGE_TESTS");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

// The input bytes of row y: LCG noise seeded from the row index, so that a
// row can be made again without the image.
void fill_row(uint64_t y, std::span<uint8_t> row) {
    uint32_t state = static_cast<uint32_t>(y) * 2654435761u + 1u;
    for (uint8_t& byte : row) {
        state = lcg_next(state);
        byte = static_cast<uint8_t>(state >> 24);
    }
}

TEST(LargeImage, RowsPastFourGibibytesMatchTheRowKernel) {
    if (!large_tests_wanted()) GTEST_SKIP() << "set MORVELAN_LARGE_TESTS=1 to run";
    const uint64_t size = ROW_BYTES * HEIGHT;
    ASSERT_GT(size, uint64_t{1} << 32);
    std::unique_ptr<uint8_t[]> pixels(new uint8_t[size]);
    const std::span<uint8_t> buffer(pixels.get(), size);
    parallel_for_each_row(buffer, ROW_BYTES, [](uint64_t y, std::span<uint8_t> row) { fill_row(y, row); });

    const FilmParams record = *film_params_for("M-Gold");
    apply_table_look(buffer, WIDTH, HEIGHT, record);

    const ToneCurves curves = build_tone_curves(record);
    const GradeParams grade = make_grade_params(record, WIDTH, HEIGHT, curves);
    const GradeRowFn grade_row = choose_grade_row(grade_features(record)).grade_row;
    const uint64_t last_row_below_mark = ((uint64_t{1} << 32) / ROW_BYTES);  // holds byte 2^32
    const std::vector<uint64_t> sample_rows = {
        0, 1, 12345, last_row_below_mark - 1, last_row_below_mark, last_row_below_mark + 1,
        HEIGHT - 2, HEIGHT - 1};
    for (const uint64_t y : sample_rows) {
        std::vector<uint8_t> expected(ROW_BYTES);
        fill_row(y, expected);
        grade_row(grade, y, expected);
        const std::span<const uint8_t> actual = buffer.subspan(y * ROW_BYTES, ROW_BYTES);
        EXPECT_TRUE(std::equal(actual.begin(), actual.end(), expected.begin())) << "row " << y;
    }
}

}  // namespace
}  // namespace morvelan
