// The halation pass as a whole: blend, clamps, locality, threads, sizes.
#include "engine/halation/halation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "engine/looks/look_table.h"
#include "platform/internal_failure.h"
#include "support/noise_image.h"
#include "support/thread_counts.h"

namespace morvelan {
namespace {

using Pixels = std::vector<uint8_t>;

// Fetches a named look's parameters and records a test failure when film_params_for finds none.
FilmParams look_params(const char* name) {
    const auto params = film_params_for(name);
    EXPECT_TRUE(params.has_value());
    return *params;
}

// A 2 x 1 image has one map cell, filled by the white pixel, so the second pixel gets the look's
// full glow. The expected bytes fit a screen blend: grey 128 with M-Cinestill's red 130 gives 128
// + 130 - 128 * 130 / 255 = 192.75, expected 193, while 255 stays 255.
TEST(Halation, FullGlowScreenBlendsTheTint) {
    struct Case {
        const char* look;
        uint8_t second_grey;  // next to a white pixel, which fills the one map cell
        std::array<uint8_t, 3> expected;
    };
    const Case cases[] = {
        {"M-Cinestill", 0, {130, 30, 20}},
        {"M-Cinestill", 128, {193, 143, 138}},
        {"M-Cinestill", 255, {255, 255, 255}},
        {"M-Halation", 0, {170, 66, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.look);
        Pixels pixels{255, 255, 255, c.second_grey, c.second_grey, c.second_grey};
        apply_halation(pixels, 2, 1, look_params(c.look));
        EXPECT_EQ(pixels, (Pixels{255, 255, 255, c.expected[0], c.expected[1], c.expected[2]}));
    }
}

// Strength 1000 is cut to 255, threshold -3 to 0, and tint -20, 300, 255 to 0, 255, 255. A black
// pixel beside white then takes the clamped tint exactly.
TEST(Halation, StrengthAndTintAreClampedToAByte) {
    FilmParams params = look_params("M-Cinestill");
    params.halation_strength = 1000;
    params.halation_threshold = -3;
    params.halation_tint_r = -20;
    params.halation_tint_g = 300;
    params.halation_tint_b = 255;
    Pixels pixels{255, 255, 255, 0, 0, 0};
    apply_halation(pixels, 2, 1, params);
    EXPECT_EQ(pixels, (Pixels{255, 255, 255, 0, 255, 255}));
}

TEST(Halation, NothingAboveThresholdLeavesTheImageAlone) {
    // Every byte at most 200 keeps every luma at or below the threshold 200.
    Pixels pixels = noise_image(40, 30, 3);
    for (uint8_t& byte : pixels) byte = static_cast<uint8_t>(byte % 201);
    // Setting the first pixel to exactly 200 checks that a luma equal to the threshold adds no
    // glow.
    pixels[0] = pixels[1] = pixels[2] = 200;
    const Pixels before = pixels;
    apply_halation(pixels, 40, 30, look_params("M-Cinestill"));
    EXPECT_EQ(pixels, before);
}

TEST(Halation, GlowNeverDarkensAndStaysLocal) {
    // 64 x 64, one white block in the top-left corner: the glow spreads at
    // most 6 cells (24 pixels) from it, and nothing gets darker.
    const uint32_t size = 64;
    Pixels pixels(size * size * 3, 40);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x) std::fill_n(pixels.begin() + (y * size + x) * 3, 3, 255);
    const Pixels before = pixels;
    apply_halation(pixels, size, size, look_params("M-Halation"));
    for (size_t i = 0; i < pixels.size(); ++i) ASSERT_GE(pixels[i], before[i]) << i;
    // at reads only the red byte. Column 28 and row 28 start map cell 7, just past the six cells
    // the glow may reach from the block's cell.
    const auto at = [&](uint32_t x, uint32_t y) { return pixels[(y * size + x) * 3]; };
    EXPECT_GT(at(5, 5), 40);
    EXPECT_EQ(at(28, 0), 40);
    EXPECT_EQ(at(0, 28), 40);
}

TEST(Halation, SameResultWithAnyThreadCount) {
    const uint32_t width = 331, height = 197;
    const Pixels source = noise_image(width, height, 42);
    const std::vector<Pixels> results = results_on_thread_counts(
        source, [&](Pixels& pixels) { apply_halation(pixels, width, height, look_params("M-Halation")); });
    // The first result must differ from the source, so equal results cannot come from a pass that
    // did nothing.
    EXPECT_NE(results[0], source);
    EXPECT_EQ(results[1], results[0]);
    EXPECT_EQ(results[2], results[0]);
}

TEST(Halation, RefusesABufferOfTheWrongSize) {
    // A 2 x 1 RGB image needs six bytes, so five must be refused.
    Pixels pixels(5);
    EXPECT_THROW(apply_halation(pixels, 2, 1, look_params("M-Cinestill")), InternalFailure);
}

}  // namespace
}  // namespace morvelan
