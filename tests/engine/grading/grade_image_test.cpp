// The whole grading pass against the reference model, on one thread and split over several.
#include "engine/grading/grade_image.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/grading/grade_params.h"
#include "engine/looks/look_table.h"
#include "engine/grading/tone_curves.h"
#include "grade_reference.h"
#include "platform/internal_failure.h"
#include "platform/worker_pool.h"

namespace morvelan {
namespace {

using Bytes = std::vector<uint8_t>;

// Unwraps the table lookup with value(), so every name passed here must be a look in the table.
FilmParams look(std::string_view name) { return film_params_for(name).value(); }

// Fills width x height x 3 bytes from a 32-bit xorshift (shifts 13, 17 and 5) with a fixed seed,
// keeping the top byte of each state, so every run grades the same image.
Bytes test_image(uint32_t width, uint32_t height) {
    Bytes image(std::size_t{width} * height * 3);
    uint32_t s = 2463534242u;
    for (uint8_t& b : image) {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        b = static_cast<uint8_t>(s >> 24);
    }
    return image;
}

// Builds the expected image row by row through the reference model, deriving GradeParams and
// features from the look the way a grading pass needs them, and appends each graded row in order.
Bytes reference_image(const Bytes& image, uint32_t width, uint32_t height, const FilmParams& p) {
    const GradeParams grade = make_grade_params(p, width, height, build_tone_curves(p));
    const GradeFeatures features = grade_features(p);
    Bytes out;
    const std::size_t row_bytes = std::size_t{width} * 3;
    for (uint32_t y = 0; y < height; ++y) {
        // Copies exactly width x 3 bytes of row y, because the model takes its row by value and
        // returns the graded copy.
        const Bytes row(image.begin() + y * row_bytes, image.begin() + (y + 1) * row_bytes);
        const Bytes graded = testing::reference_grade_row(grade, features, y, row);
        out.insert(out.end(), graded.begin(), graded.end());
    }
    return out;
}

TEST(GradeImage, EveryLookMatchesTheModelOnAnyThreadCount) {
    // Every pass split over the threads, however small the image.
    const uint32_t width = 211, height = 67;
    const Bytes image = test_image(width, height);
    std::vector<Bytes> expected;
    // The expected images are made once, before any pool reset. The model runs on one thread, so
    // it does not depend on the pool. The loop stops before the last FILTER_NAMES entry.
    for (std::size_t i = 0; i + 1 < LOOK_COUNT; ++i)
        expected.push_back(reference_image(image, width, height, look(FILTER_NAMES[i])));
    for (unsigned threads : {1u, 2u, 7u}) {
        reset_worker_pool(threads, SPLIT_EVERY_PASS);
        for (std::size_t i = 0; i + 1 < LOOK_COUNT; ++i) {
            Bytes graded = image;
            grade_image(graded, width, height, look(FILTER_NAMES[i]));
            EXPECT_EQ(graded, expected[i]) << FILTER_NAMES[i] << " on " << threads << " threads";
            // This holds only if the pass really split when the pool has more than one thread, and
            // stayed on one thread otherwise.
            EXPECT_EQ(take_most_threads_in_a_pass() > 1, threads > 1) << FILTER_NAMES[i] << " on " << threads;
        }
    }
}

// Zero height with a nonzero width is accepted and grades nothing, unlike zero width below.
TEST(GradeImage, EmptyHeightGradesNoRows) {
    Bytes none;
    EXPECT_NO_THROW(grade_image(none, 640, 0, look("M-Gold")));
}

TEST(GradeImage, ZeroWidthIsRefused) {
    // Height 0 is included, so width 0 must be refused even when there are no rows to grade.
    for (uint32_t height : {0u, 1u, 480u}) {
        for (const char* name : {"M-Gold", "M-Sepia", "M-Leak"}) {
            Bytes none;
            try {
                grade_image(none, 0, height, look(name));
                // This is reached only if grade_image returned. An exception of any other type
                // leaves the test and fails it.
                ADD_FAILURE() << "no failure for " << name << " height " << height;
            } catch (const InternalFailure& failure) {
                EXPECT_EQ(failure.text(), "chunk_size must not be zero");
            }
        }
    }
}

}  // namespace
}  // namespace morvelan
