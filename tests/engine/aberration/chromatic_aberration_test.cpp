// The chromatic-aberration pass and its row kernel: samples, rounding,
// order of operations, the tabled form and thread counts.
#include "engine/aberration/chromatic_aberration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/aberration/aberration_row.h"
#include "engine/common/pixel_math.h"
#include "support/noise_image.h"
#include "support/thread_counts.h"
#include "platform/internal_failure.h"

namespace morvelan {
namespace {

using Pixels = std::vector<uint8_t>;

// Runs the pass once on a noise image and keeps the source, so each check compares a result pixel
// with the source pixel it should have sampled.
struct Image {
    uint32_t width, height;
    Pixels source, result;

    Image(uint32_t w, uint32_t h, int32_t aberration_px, uint32_t seed = 1)
        : width(w), height(h), source(noise_image(w, h, seed)), result(source) {
        apply_chromatic_aberration(result, width, height, aberration_px);
    }
    // Pixels are packed RGB, three bytes each, row after row.
    uint8_t at(const Pixels& p, uint64_t x, uint64_t y, int channel) const {
        return p[(y * width + x) * 3 + channel];
    }
    // The result's red (blue) at (x, y) is the source's red (blue) at the sample.
    void expect_red_from(uint64_t x, uint64_t y, uint64_t sx, uint64_t sy) const {
        EXPECT_EQ(at(result, x, y, 0), at(source, sx, sy, 0)) << "red of " << x << "," << y;
    }
    void expect_blue_from(uint64_t x, uint64_t y, uint64_t sx, uint64_t sy) const {
        EXPECT_EQ(at(result, x, y, 2), at(source, sx, sy, 2)) << "blue of " << x << "," << y;
    }
};

// A source of distinct values per pixel, so that each sample is identified.
Pixels numbered_image(uint32_t width, uint32_t height) {
    // Red counts pixels from 0, green from 200 and blue from 100, each wrapping at 256, so the
    // values stay distinct in images under 256 pixels, as every case here is.
    Pixels pixels(uint64_t{width} * height * 3);
    for (uint64_t i = 0; i < uint64_t{width} * height; ++i) {
        pixels[i * 3] = static_cast<uint8_t>(i);
        pixels[i * 3 + 1] = static_cast<uint8_t>(200 + i);
        pixels[i * 3 + 2] = static_cast<uint8_t>(100 + i);
    }
    return pixels;
}

// The pass's own scale for an image.
float scale_for(uint32_t width, uint32_t height, int32_t aberration_px) {
    // Example: 33x1 gives centre (16, 0), radius 16 and scale 8 / 16 = 0.5; at 2x1 the radius of
    // 0.5 is raised to 1, giving scale 8.
    const float cx = (static_cast<float>(width) - 1.0f) * 0.5f;
    const float cy = (static_cast<float>(height) - 1.0f) * 0.5f;
    float radius = std::sqrt(cx * cx + cy * cy);
    if (!(radius > 1.0f)) radius = 1.0f;
    return static_cast<float>(aberration_px) / radius;
}

// At 2x1 the scale is 8 and the centre 0.5, so column 0's blue comes from 0 + 4, clamped to 1, and
// column 1's from 1 - 4, clamped to 0; each red is clamped back onto its own pixel, so only the
// blues swap.
TEST(ChromaticAberration, TinyImages) {
    Pixels one{10, 20, 30};
    apply_chromatic_aberration(one, 1, 1, 8);
    EXPECT_EQ(one, (Pixels{10, 20, 30}));

    Pixels wide{1, 2, 3, 4, 5, 6};
    apply_chromatic_aberration(wide, 2, 1, 8);
    EXPECT_EQ(wide, (Pixels{1, 2, 6, 4, 5, 3}));

    Pixels tall{1, 2, 3, 4, 5, 6};
    apply_chromatic_aberration(tall, 1, 2, 8);
    EXPECT_EQ(tall, (Pixels{1, 2, 6, 4, 5, 3}));
}

TEST(ChromaticAberration, SampleRowsAndColumnsOfSmallImages) {
    struct Case {
        uint32_t width, height;
        std::vector<uint64_t> red_columns, blue_columns, red_rows, blue_rows;
    };
    // For 1x7 the centre row is 3 and the scale 8 / 3, so row 4 takes red from 4 + 2.67, clamped
    // to 6, and blue from 4 - 2.67 = 1.33, which rounds to row 1.
    const Case cases[] = {
        {1, 7, {0}, {0}, {0, 0, 0, 3, 6, 6, 6}, {6, 6, 5, 3, 1, 0, 0}},
        {7, 1, {0, 0, 0, 3, 6, 6, 6}, {6, 6, 5, 3, 1, 0, 0}, {0}, {0}},
        {5, 5, {0, 0, 2, 4, 4}, {4, 4, 2, 0, 0}, {0, 0, 2, 4, 4}, {4, 4, 2, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        Pixels pixels = numbered_image(c.width, c.height);
        const Pixels source = pixels;
        apply_chromatic_aberration(pixels, c.width, c.height, 8);
        for (uint64_t y = 0; y < c.height; ++y) {
            for (uint64_t x = 0; x < c.width; ++x) {
                const uint64_t i = y * c.width + x;
                // Red and blue must come from the tabled row and column; green must stay as it
                // was.
                EXPECT_EQ(pixels[i * 3], source[(c.red_rows[y] * c.width + c.red_columns[x]) * 3]) << x << "," << y;
                EXPECT_EQ(pixels[i * 3 + 1], source[i * 3 + 1]);
                EXPECT_EQ(pixels[i * 3 + 2], source[(c.blue_rows[y] * c.width + c.blue_columns[x]) * 3 + 2])
                    << x << "," << y;
            }
        }
    }
}

TEST(ChromaticAberration, SampleRoundingAndOrderOfOperations) {
    struct Case {
        uint32_t width;
        uint64_t x, red, blue;
    };
    // At width 33 the centre is 16 and the scale 0.5, so column 19 samples 19 plus and minus 1.5;
    // at width 193 the scale is 8 / 96 and column 42 lies 54 from the centre, an offset of 4.5.
    const Case cases[] = {
        {33, 19, 21, 18},  // 20.5 and 17.5 round away from zero
        {33, 1, 0, 9},     // -6.5 gives -7, clamped; 8.5 gives 9
        {33, 16, 16, 16},  // the centre
        {193, 42, 38, 47}, // 42 + (-4.5) = 37.5, not 37.499996
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.x);
        const float center = (static_cast<float>(c.width) - 1.0f) * 0.5f;
        const AberrationSamples samples = aberration_samples(c.x, center, scale_for(c.width, 1, 8), c.width);
        EXPECT_EQ(samples.red, c.red);
        EXPECT_EQ(samples.blue, c.blue);
        // The whole pass on a one-row image must agree with the sample function for the same
        // column.
        const Image image(c.width, 1, 8);
        image.expect_red_from(c.x, 0, c.red, 0);
        image.expect_blue_from(c.x, 0, c.blue, 0);
    }
    EXPECT_EQ(scale_for(33, 1, 8), 0.5f);
    EXPECT_EQ(scale_for(193, 1, 8), 0.083333336f);
}

TEST(ChromaticAberration, FullHdCorners) {
    // The radius is the half-diagonal, about 1100.8, so the corner offsets are about 6.97 and
    // 3.92: top-left blue samples (7, 4), bottom-right blue samples (1912, 1075), and red is
    // clamped onto each corner.
    EXPECT_EQ(scale_for(1920, 1080, 8), 0.0072676223f);
    const Image image(1920, 1080, 8);
    image.expect_red_from(0, 0, 0, 0);
    image.expect_blue_from(0, 0, 7, 4);
    image.expect_red_from(1919, 1079, 1919, 1079);
    image.expect_blue_from(1919, 1079, 1912, 1075);
}

TEST(ChromaticAberration, OddSizesKeepTheCentrePixel) {
    const std::pair<uint32_t, uint32_t> sizes[] = {{1, 3}, {3, 1}, {7, 5}, {9, 9}, {101, 51}};
    for (const auto& [width, height] : sizes) {
        const Image image(width, height, 8);
        // At odd sizes the centre pixel lies exactly on the centre, so its offset is zero and both
        // channels sample the pixel itself.
        const uint64_t cx = width / 2, cy = height / 2;
        image.expect_red_from(cx, cy, cx, cy);
        image.expect_blue_from(cx, cy, cx, cy);
    }
}

TEST(ChromaticAberration, GreenIsNeverWritten) {
    const Image image(203, 117, 40);
    // Green bytes sit at offsets 1, 4, 7 and so on; the last check makes sure the pass changed
    // something, so an untouched result cannot pass.
    for (size_t i = 1; i < image.source.size(); i += 3) ASSERT_EQ(image.result[i], image.source[i]) << i;
    EXPECT_NE(image.result, image.source);
}

TEST(ChromaticAberration, SameResultWithAnyThreadCount) {
    const uint32_t width = 257, height = 181;
    const Pixels source = noise_image(width, height, 9);
    const std::vector<Pixels> results = results_on_thread_counts(
        source, [&](Pixels& pixels) { apply_chromatic_aberration(pixels, width, height, 8); });
    // Each thread count must give the same bytes as the first.
    EXPECT_EQ(results[1], results[0]);
    EXPECT_EQ(results[2], results[0]);
}

TEST(AberrationSamples, IntegerLimitCatchesTheRoundedFloatBound) {
    // 16777220 columns: the float bound of the last column rounds to
    // 16777220, one past it.
    const uint64_t width = 16777220;
    EXPECT_EQ(static_cast<float>(width - 1), 16777220.0f);
    const float center = (static_cast<float>(width) - 1.0f) * 0.5f;
    EXPECT_EQ(center, 8388610.0f);
    const float scale = scale_for(static_cast<uint32_t>(width), 1, 8);
    // Above 2^24 a float holds only even integers, so each of these columns' red sample must still
    // be the last column and each blue sample must fall before it.
    for (uint64_t x : {width - 1, width - 2, width - 5}) {
        const AberrationSamples samples = aberration_samples(x, center, scale, width);
        EXPECT_EQ(samples.red, width - 1) << x;
        EXPECT_LT(samples.blue, width - 1) << x;
    }
    // Column 0 lies 8388610 from the centre and the scale is about 8 / 8388610, so its blue sample
    // is 8.
    EXPECT_EQ(aberration_samples(0, center, scale, width).blue, 8u);
}

TEST(AberrationSamples, NegativeZeroAndFarSamplesGiveTheFirstIndex) {
    // -0.4 rounds to -0; a scale above 1 throws the blue sample past the
    // centre and the red one past the start.
    EXPECT_EQ(aberration_samples(0, 0.4f, 0.0f, 1).red, 0u);
    // Centre 2 and scale 3 give column 0 an offset of -6, so red clamps to 0 and blue to 4, the
    // last of five columns.
    const AberrationSamples samples = aberration_samples(0, 2.0f, 3.0f, 5);
    EXPECT_EQ(samples.red, 0u);
    EXPECT_EQ(samples.blue, 4u);
}

// The column tables against the per-pixel definition: every width up to
// 130, sizes with a scale above 1, several strengths.
TEST(ChromaticAberrationRow, TabledColumnsGiveTheSameBytes) {
    for (uint32_t width = 1; width <= 130; ++width) {
        for (uint32_t height : {1u, 2u, 5u, 17u}) {
            // Strength 40 on small sizes gives scales above 1, where samples land far past the
            // centre.
            for (int32_t aberration_px : {1, 8, 40}) {
                const Pixels source = noise_image(width, height, width * 13 + height);
                const float center_x = (static_cast<float>(width) - 1.0f) * 0.5f;
                const float center_y = (static_cast<float>(height) - 1.0f) * 0.5f;
                const float scale = scale_for(width, height, aberration_px);
                const AberrationParams params{.aberration_center_y = center_y,
                                              .aberration_scale = scale,
                                              .height = height,
                                              .width = width,
                                              .aberration_center_x = center_x,
                                              .aberration_source = source};
                std::vector<uint32_t> red(width), blue(width);
                build_aberration_columns(red, blue, center_x, scale);
                for (uint64_t y = 0; y < height; ++y) {
                    // Both rows start filled with 77, so a byte that one kernel writes and the
                    // other leaves shows up as a difference.
                    Pixels expected(width * 3, 77), actual = expected;
                    chromatic_aberration_row(params, y, expected);
                    chromatic_aberration_row_tabled(params, {red, blue}, y, actual);
                    ASSERT_EQ(actual, expected) << width << "x" << height << " px " << aberration_px << " row " << y;
                }
            }
        }
    }
}

TEST(ChromaticAberrationRow, RefusesASourceTooShortForItsSamples) {
    Pixels source(3 * 4 * 2);  // two rows of four pixels, while height says three
    Pixels row(3 * 4);
    const AberrationParams params{.aberration_center_y = 1.0f,
                                  .aberration_scale = 2.0f,
                                  .height = 3,
                                  .width = 4,
                                  .aberration_center_x = 1.5f,
                                  .aberration_source = source};
    // Centre row 1 and scale 2 put row 2's red sample at 2 + 2, clamped to 2, a row the two-row
    // source does not hold; row 1 has zero offset and samples only itself.
    EXPECT_THROW(chromatic_aberration_row(params, 2, row), InternalFailure);
    EXPECT_NO_THROW(chromatic_aberration_row(params, 1, row));
    // Fixed column tables leave only the row to decide whether the source is long enough.
    const std::vector<uint32_t> red{0, 1, 2, 3}, blue{3, 2, 1, 0};
    EXPECT_THROW(chromatic_aberration_row_tabled(params, {red, blue}, 2, row), InternalFailure);
    EXPECT_NO_THROW(chromatic_aberration_row_tabled(params, {red, blue}, 1, row));
}

}  // namespace
}  // namespace morvelan
