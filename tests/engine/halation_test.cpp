/*
 * Tests the halation pass piece by piece and as a whole. It covers the excess table and clamped
 * threshold, image-to-map columns, rows and bands, serial and pool accumulation, and a box blur
 * over map rows then columns. It also covers the tabled composite and apply_halation on named
 * looks. Several tests compare against a direct reference, either reference_blur or the serial
 * form. Threading tests call reset_worker_pool with SPLIT_EVERY_PASS before the work and
 * take_most_threads_in_a_pass after it. They expect more than one thread to be used exactly when
 * the pool has more than one.
 */
#include "engine/halation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/box_blur.h"
#include "engine/glow_map.h"
#include "engine/halation_composite.h"
#include "engine/looks/look_table.h"
#include "engine/common/pixel_math.h"
#include "support/noise_image.h"
#include "platform/internal_failure.h"
#include "platform/worker_pool.h"

namespace morvelan {
namespace {

using Pixels = std::vector<uint8_t>;

// Looks up a named look and marks the test failed when film_params_for returns nothing.
FilmParams look_params(const char* name) {
    const auto params = film_params_for(name);
    EXPECT_TRUE(params.has_value());
    return *params;
}

// glow_threshold clamps the raw value to 0..254 before any table is built. Expected entries fit
// floor(k * 255 / (255 - threshold)) capped at 255. At 175 each step is 255 / 80, giving 3, 6, 9,
// 12 and reaching 255 at k = 80.
TEST(GlowExcessTable, StartsAndSaturatesByThreshold) {
    struct Case {
        int32_t halation_threshold;
        int32_t clamped;
        std::vector<uint16_t> first;
        int full_at;  // first entry that is 255
    };
    const Case cases[] = {
        {200, 200, {0, 4, 9, 13, 18}, 55},
        {175, 175, {0, 3, 6, 9, 12}, 80},
        {0, 0, {0, 1, 2, 3, 4}, 255},
        {-7, 0, {0, 1, 2, 3, 4}, 255},
        {254, 254, {0, 255, 255}, 1},
        {1000, 254, {0, 255, 255}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.halation_threshold);
        const int32_t threshold = glow_threshold(c.halation_threshold);
        EXPECT_EQ(threshold, c.clamped);
        const GlowExcessTable table = build_glow_excess_table(threshold);
        for (size_t k = 0; k < c.first.size(); ++k) EXPECT_EQ(table[k], c.first[k]) << k;
        // The entry before full_at must still be below 255, which pins full_at as the first
        // saturated index.
        EXPECT_LT(table[c.full_at - 1], 255);
        for (size_t k = c.full_at; k < table.size(); ++k) ASSERT_EQ(table[k], 255) << k;
        EXPECT_TRUE(std::is_sorted(table.begin(), table.end()));
    }
    const GlowExcessTable identity = build_glow_excess_table(0);
    for (uint32_t k = 0; k < 256; ++k) EXPECT_EQ(identity[k], k);
}

// Map size follows max(1, size / 4) in these cases, and index i falls in cell floor(i * map_size /
// size). Size 12 with 3 cells puts index 4 in 12 / 12 = 1 and index 8 in 24 / 12 = 2.
TEST(GlowMapping, ImageColumnsAndRowsFallIntoCellsByFloor) {
    struct Case {
        uint32_t size;
        uint64_t map_size;
        std::vector<uint64_t> cells;
    };
    const Case cases[] = {
        {1, 1, {0}},
        {7, 1, {0, 0, 0, 0, 0, 0, 0}},
        {8, 2, {0, 0, 0, 0, 1, 1, 1, 1}},
        {9, 2, {0, 0, 0, 0, 0, 1, 1, 1, 1}},
        {10, 2, {0, 0, 0, 0, 0, 1, 1, 1, 1, 1}},
        {12, 3, {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(glow_map_width(c.size), c.map_size);
        EXPECT_EQ(glow_map_height(c.size), c.map_size);
        std::vector<uint64_t> columns(c.size, 99);
        build_glow_column_map(columns, c.map_size);
        EXPECT_EQ(columns, c.cells);
        for (uint64_t y = 0; y < c.size; ++y) EXPECT_EQ(glow_index(y, c.size, c.map_size), c.cells[y]);
    }
    EXPECT_EQ(glow_map_width(4294967295u), 1073741823u);
}

// Pixels of 210, 230 and 201 in the left cell map through the threshold-200 table to 46, 139 and
// 4, and the cell keeps the largest, 139. The right cell's only lit pixel is exactly 200, which
// has no excess.
TEST(GlowMap, CellsTakeTheLargestExcessOfTheirPixels) {
    // 9 x 5: a 2 x 1 map; left cell gets columns 0..4, right cell 5..8.
    const uint32_t width = 9, height = 5;
    Pixels pixels(width * height * 3, 0);
    auto set_grey = [&](uint32_t x, uint32_t y, uint8_t v) {
        std::fill_n(pixels.begin() + (y * width + x) * 3, 3, v);
    };
    set_grey(0, 0, 210);  // excess 10 -> 46
    set_grey(4, 4, 230);  // excess 30 -> 139
    set_grey(3, 2, 201);  // excess 1 -> 4
    set_grey(5, 0, 200);  // at the threshold: nothing
    const int32_t threshold = 200;
    const GlowExcessTable table = build_glow_excess_table(threshold);
    std::vector<uint64_t> columns(width);
    build_glow_column_map(columns, 2);
    std::vector<uint16_t> map(2, 0);
    accumulate_glow_map({.buffer = pixels,
                         .width = width,
                         .height = height,
                         .glow_threshold = threshold,
                         .glow_excess_table = table,
                         .glow_column_map = columns},
                        map, 2, 1);
    EXPECT_EQ(map, (std::vector<uint16_t>{139, 0}));
}

// floor(sum / count) over the window, summed directly.
std::vector<uint16_t> reference_blur(const std::vector<uint16_t>& line, uint64_t r) {
    const uint64_t n = line.size();
    std::vector<uint16_t> out(n);
    for (uint64_t x = 0; x < n; ++x) {
        const uint64_t lo = x >= r ? x - r : 0, hi = std::min(n - 1, x + r);
        uint32_t sum = 0;
        for (uint64_t j = lo; j <= hi; ++j) sum += line[j];
        out[x] = static_cast<uint16_t>(sum / (hi - lo + 1));
    }
    return out;
}

// Radius 2 throughout. The destination is one entry longer and filled with 999, so any write past
// line_length shows up in the last entry.
TEST(BoxBlurLine, MeansOverWindowsCutAtTheEnds) {
    struct Case {
        std::vector<uint16_t> source;
        std::vector<uint16_t> expected;
    };
    const Case cases[] = {
        {{255, 0, 0, 0, 0, 0}, {85, 63, 51, 0, 0, 0}},
        {{10, 20}, {15, 15}},
        {{77}, {77}},
        {{0, 0, 0, 0, 0, 255}, {0, 0, 0, 51, 63, 85}},
        {{9, 9, 9, 9, 9, 9, 9}, {9, 9, 9, 9, 9, 9, 9}},
    };
    for (const Case& c : cases) {
        std::vector<uint16_t> destination(c.source.size() + 1, 999);
        box_blur_line({.blur_radius = 2, .line_length = c.source.size()}, destination, c.source);
        EXPECT_EQ(std::vector<uint16_t>(destination.begin(), destination.end() - 1), c.expected);
        EXPECT_EQ(destination.back(), 999) << "wrote past the line";
    }
    // Random lines of lengths 1 to 12, taken from the top byte of lcg_next, are shorter than,
    // equal to and longer than a full five-value window.
    uint32_t state = 5;
    for (uint64_t n = 1; n <= 12; ++n) {
        std::vector<uint16_t> source(n);
        for (auto& v : source) v = static_cast<uint16_t>((state = lcg_next(state)) >> 24);
        std::vector<uint16_t> destination(n);
        box_blur_line({.blur_radius = 2, .line_length = n}, destination, source);
        EXPECT_EQ(destination, reference_blur(source, 2)) << n;
    }
}

// The source holds four values but line_length asks for five, which must throw even though the
// destination is long enough.
TEST(BoxBlurLine, RefusesRowsShorterThanTheLine) {
    std::vector<uint16_t> source(4), destination(5);
    EXPECT_THROW(box_blur_line({.blur_radius = 2, .line_length = 5}, destination, source), InternalFailure);
}

// Heights 1 to 9 over three columns with radius 2 include columns shorter than one window. map
// starts at 999 so every output must be written. sums starts at 77777 to show box_blur_columns
// does not depend on zeroed running sums.
TEST(BoxBlurColumns, MatchesDirectWindowsAtEveryHeight) {
    uint32_t state = 11;
    for (uint64_t height = 1; height <= 9; ++height) {
        const uint64_t width = 3;
        std::vector<uint16_t> scratch(width * height);
        for (auto& v : scratch) v = static_cast<uint16_t>((state = lcg_next(state)) >> 24);
        std::vector<uint16_t> map(width * height, 999);
        std::vector<uint32_t> sums(width, 77777);  // whatever a previous blur left
        box_blur_columns(map, scratch, width, height, 2, sums);
        for (uint64_t x = 0; x < width; ++x) {
            std::vector<uint16_t> column, blurred;
            for (uint64_t y = 0; y < height; ++y) {
                column.push_back(scratch[y * width + x]);
                blurred.push_back(map[y * width + x]);
            }
            EXPECT_EQ(blurred, reference_blur(column, 2)) << height << " " << x;
        }
    }
}

// Runs once on one thread and once on three. A 255 at the centre of a 13 x 13 map spreads over
// radius 2. Rows give 255 / 5 = 51 across x = 4..8, then columns give 51 / 5 = 10 over a 5 x 5
// block, so flooring leaves 250 of the 255.
TEST(BlurGlowMap, LoneHighlightSpreadsAndLosesToFlooring) {
    for (unsigned threads : {1u, 3u}) {
        reset_worker_pool(threads, SPLIT_EVERY_PASS);
        const uint64_t size = 13, centre = 6;
        std::vector<uint16_t> map(size * size, 0), scratch(size * size, 0);
        std::vector<uint32_t> sums(size);
        map[centre * size + centre] = 255;

        box_blur_rows(scratch, map, size, 2);
        // The row pass alone must use more than one thread exactly when the pool has more than
        // one.
        EXPECT_EQ(take_most_threads_in_a_pass() > 1, threads > 1) << threads;
        for (uint64_t y = 0; y < size; ++y) {
            for (uint64_t x = 0; x < size; ++x) {
                const bool inside = y == centre && x + 2 >= centre && x <= centre + 2;
                ASSERT_EQ(scratch[y * size + x], inside ? 51 : 0) << x << "," << y;
            }
        }
        box_blur_columns(map, scratch, size, size, 2, sums);
        for (uint64_t y = 0; y < size; ++y) {
            for (uint64_t x = 0; x < size; ++x) {
                const bool inside = y + 2 >= centre && y <= centre + 2 && x + 2 >= centre && x <= centre + 2;
                ASSERT_EQ(map[y * size + x], inside ? 10 : 0) << x << "," << y;
            }
        }

        // The map is reset because the two passes above overwrote it. blur_glow_map then spreads
        // the same highlight four cells each side of the centre, with a peak of 5.
        std::fill(map.begin(), map.end(), 0);
        map[centre * size + centre] = 255;
        blur_glow_map(map, scratch, size, size, sums);
        const std::vector<uint16_t> centre_row(map.begin() + centre * size, map.begin() + (centre + 1) * size);
        EXPECT_EQ(centre_row, (std::vector<uint16_t>{0, 0, 1, 2, 4, 4, 5, 4, 4, 2, 1, 0, 0}));
    }
}

// In a 1 x 1 map each window is cut to the one cell, so the mean is the value itself.
TEST(BlurGlowMap, SingleCellMapIsUnchanged) {
    std::vector<uint16_t> map{201}, scratch{0};
    std::vector<uint32_t> sums(1);
    blur_glow_map(map, scratch, 1, 1, sums);
    EXPECT_EQ(map[0], 201);
}

// The white pixel fills the single cell of a 2 x 1 image, so its neighbour gets full glow. On
// black the result is the look's contribution. Grey 128 with M-Cinestill's green 30 gives 128 + 30
// - 128 * 30 / 255 = 142.9, expected 143, matching a screen blend.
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

// Out-of-range look values are clamped: strength 1000 to 255, threshold -3 to 0, and tint -20 and
// 300 to 0 and 255. Full glow at full strength then makes the black pixel equal the clamped tint.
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
    // The first pixel sits exactly at 200, so a luma equal to the threshold must add nothing.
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
    // Only the red byte is read. The white block is one map cell, and column 28 and row 28 start
    // cell 7, past the six-cell reach.
    const auto at = [&](uint32_t x, uint32_t y) { return pixels[(y * size + x) * 3]; };
    EXPECT_GT(at(5, 5), 40);
    EXPECT_EQ(at(28, 0), 40);
    EXPECT_EQ(at(0, 28), 40);
}

TEST(Halation, SameResultWithAnyThreadCount) {
    const uint32_t width = 331, height = 197;
    const Pixels source = noise_image(width, height, 42);
    // Neither 331 nor 197 is a multiple of 4, so map cells and bands do not split the image
    // evenly.
    std::vector<Pixels> results;
    for (unsigned threads : {1u, 2u, 7u}) {
        reset_worker_pool(threads, SPLIT_EVERY_PASS);
        Pixels pixels = source;
        apply_halation(pixels, width, height, look_params("M-Halation"));
        // The pool must really split the pass when given more than one thread; otherwise equal
        // results would say nothing about threading.
        EXPECT_EQ(take_most_threads_in_a_pass() > 1, threads > 1) << threads;
        results.push_back(std::move(pixels));
    }
    EXPECT_NE(results[0], source);
    EXPECT_EQ(results[1], results[0]);
    EXPECT_EQ(results[2], results[0]);
}

// The pool form, band by band, against the per-pixel definition: every width
// and height up to past two map cells, 1 x 1 maps, thresholds at both ends.
TEST(GlowMap, ParallelBandsGiveTheSameCells) {
    // Thresholds 0 and 254 are the ends glow_threshold allows. Widths step by one to 20 then by 7,
    // and heights straddle the 4-row cell size, so single-cell maps and uneven bands both occur.
    const int32_t thresholds[] = {0, 175, 200, 254};
    for (uint32_t width = 1; width <= 130; width += (width < 20 ? 1 : 7)) {
        for (uint32_t height : {1u, 3u, 4u, 7u, 8u, 9u, 13u, 37u}) {
            const Pixels pixels = noise_image(width, height, width * 31 + height);
            const uint64_t map_width = glow_map_width(width), map_height = glow_map_height(height);
            std::vector<uint64_t> columns(width);
            build_glow_column_map(columns, map_width);
            for (int32_t threshold : thresholds) {
                const GlowExcessTable table = build_glow_excess_table(threshold);
                const GlowSource source{.buffer = pixels,
                                        .width = width,
                                        .height = height,
                                        .glow_threshold = threshold,
                                        .glow_excess_table = table,
                                        .glow_column_map = columns};
                std::vector<uint16_t> expected(map_width * map_height, 0), actual = expected;
                accumulate_glow_map(source, expected, map_width, map_height);
                accumulate_glow_map_parallel(source, actual, map_width, map_height);
                ASSERT_EQ(actual, expected) << width << "x" << height << " threshold " << threshold;
            }
        }
    }
}

// Bands must tile the rows in order. Each starts at the previous end, is not empty, and maps every
// row back to g through glow_index, and the last ends at height.
TEST(GlowMap, BandsCoverEveryRowOnce) {
    for (uint64_t height : {1u, 2u, 7u, 8u, 9u, 10u, 12u, 4001u}) {
        const uint64_t map_height = glow_map_height(static_cast<uint32_t>(height));
        uint64_t next = 0;
        for (uint64_t g = 0; g < map_height; ++g) {
            const GlowBand band = glow_band(g, height, map_height);
            EXPECT_EQ(band.first, next) << height << " " << g;
            EXPECT_LT(band.first, band.end);
            for (uint64_t y = band.first; y < band.end; ++y) ASSERT_EQ(glow_index(y, height, map_height), g);
            next = band.end;
        }
        EXPECT_EQ(next, height);
    }
}

// Columns {0, 0, 1, 2} suit width 4 and map width 3. Map width 2 throws since entry 2 is out of
// range, and width 5 throws since four entries cannot cover five columns.
TEST(GlowMap, ColumnMapIsCheckedOnce) {
    std::vector<uint64_t> columns{0, 0, 1, 2};
    EXPECT_NO_THROW(check_glow_column_map(columns, 4, 3));
    EXPECT_THROW(check_glow_column_map(columns, 4, 2), InternalFailure);
    EXPECT_THROW(check_glow_column_map(columns, 5, 3), InternalFailure);
}

// The tabled composite against the per-pixel definition, over blurred maps
// of real images (zero and full cells included) and clamped tints.
TEST(HalationComposite, TabledRowsGiveTheSameBytes) {
    // Sizes from 1 x 1 up to 130 x 21 give maps from one cell up to 32 x 5 cells.
    for (uint32_t width = 1; width <= 130; width += (width < 20 ? 1 : 9)) {
        for (uint32_t height : {1u, 5u, 9u, 21u}) {
            const Pixels source = noise_image(width, height, width + 1000 * height);
            const uint64_t map_width = glow_map_width(width), map_height = glow_map_height(height);
            std::vector<uint64_t> columns(width);
            build_glow_column_map(columns, map_width);
            std::vector<uint16_t> map(map_width * map_height);
            // Every third cell is empty, the rest hold (i * 97) % 256, and cell 0 is forced to
            // 255, so the map has empty, full and in-between glow.
            for (size_t i = 0; i < map.size(); ++i) map[i] = static_cast<uint16_t>(i % 3 == 0 ? 0 : (i * 97) % 256);
            map[0] = 255;
            // Tint channels reach 0 and 255, and strengths 1, 130 and 255 span the byte range.
            for (const auto& [tint, strength] :
                 {std::pair{std::array<uint32_t, 3>{255, 60, 40}, 130u}, std::pair{std::array<uint32_t, 3>{0, 255, 7}, 255u},
                  std::pair{std::array<uint32_t, 3>{255, 255, 255}, 1u}}) {
                const HalationParams params{.glow_map_height = map_height,
                                            .height = height,
                                            .width = width,
                                            .glow_column_map = columns,
                                            .glow_map = map,
                                            .glow_map_width = map_width,
                                            .composite_tint = tint,
                                            .composite_strength = strength};
                const HalationBlendTable blend = build_halation_blend_table(tint, strength);
                for (uint64_t y = 0; y < height; ++y) {
                    // Both copies start from source row y, and composite_halation_row is the
                    // per-pixel reference for the tabled row.
                    Pixels expected(source.begin() + y * width * 3, source.begin() + (y + 1) * width * 3);
                    Pixels actual = expected;
                    composite_halation_row(params, y, expected);
                    composite_halation_row_tabled(params, blend, y, actual);
                    ASSERT_EQ(actual, expected) << width << "x" << height << " row " << y;
                }
            }
        }
    }
}

TEST(Halation, RefusesABufferOfTheWrongSize) {
    // A 2 x 1 RGB image needs six bytes, so five must be refused.
    Pixels pixels(5);
    EXPECT_THROW(apply_halation(pixels, 2, 1, look_params("M-Cinestill")), InternalFailure);
}

}  // namespace
}  // namespace morvelan
