// The glow map: excess table and threshold, the image-to-map mapping and
// bands, and the serial and parallel accumulation.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/halation/glow_accumulation.h"
#include "engine/halation/glow_excess_table.h"
#include "engine/halation/glow_map_geometry.h"
#include "platform/internal_failure.h"
#include "support/noise_image.h"

namespace morvelan {
namespace {

using Pixels = std::vector<uint8_t>;

// Each raw look value goes through glow_threshold first, so the table is built from the clamped
// value: -7 becomes 0 and 1000 becomes 254. The expected entries fit floor(k * 255 / (255 -
// threshold)) capped at 255. For 200 that gives 4, 9, 13, 18 and first reaches 255 at k = 55.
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
        // The entry just below full_at must still be under 255, so full_at is the first saturated
        // index and not just one of them. For threshold 200, table[54] is 250.
        EXPECT_LT(table[c.full_at - 1], 255);
        for (size_t k = c.full_at; k < table.size(); ++k) ASSERT_EQ(table[k], 255) << k;
        EXPECT_TRUE(std::is_sorted(table.begin(), table.end()));
    }
    // A threshold of 0 spreads 255 excess steps over 255 output steps, so each of the 256 entries
    // equals its index.
    const GlowExcessTable identity = build_glow_excess_table(0);
    for (uint32_t k = 0; k < 256; ++k) EXPECT_EQ(identity[k], k);
}

// Map sizes here fit max(1, size / 4), and index i lands in cell floor(i * map_size / size). For
// size 9 and map 2, index 4 gives 8 / 9 = 0 and index 5 gives 10 / 9 = 1, so the first cell takes
// five columns.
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
        // The 99 fill shows that build_glow_column_map writes every entry, since no leftover value
        // survives.
        std::vector<uint64_t> columns(c.size, 99);
        build_glow_column_map(columns, c.map_size);
        EXPECT_EQ(columns, c.cells);
        for (uint64_t y = 0; y < c.size; ++y) EXPECT_EQ(glow_index(y, c.size, c.map_size), c.cells[y]);
    }
    EXPECT_EQ(glow_map_width(4294967295u), 1073741823u);
}

// Three pixels share the left cell, and it ends at 139, the largest of 46, 139 and 4, not their
// sum of 189. The grey 200 in column 5 has zero excess, so the right cell stays 0.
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

// The pool form, band by band, against the per-pixel definition: every width
// and height up to past two map cells, 1 x 1 maps, thresholds at both ends.
TEST(GlowMap, ParallelBandsGiveTheSameCells) {
    const int32_t thresholds[] = {0, 175, 200, 254};
    // Widths step by one to 20 and then by 7 up to 130. Heights sit either side of 4 and 8, so
    // single-cell maps and uneven bands both occur. Each size gets its own noise seed.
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
                // The serial accumulate_glow_map is the reference, and the pool form must give
                // identical cells at every threshold from 0 to 254.
                accumulate_glow_map_parallel(source, actual, map_width, map_height);
                ASSERT_EQ(actual, expected) << width << "x" << height << " threshold " << threshold;
            }
        }
    }
}

// Bands must tile the rows in order. Each starts where the last ended, none is empty, every row in
// band g maps back to g through glow_index, and the last ends at height. Heights 1 and 2 give a
// single band.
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

// Columns {0, 0, 1, 2} suit width 4 and map width 3. Map width 2 throws because entry 2 is out of
// range, and width 5 throws because four entries cannot cover five columns.
TEST(GlowMap, ColumnMapIsCheckedOnce) {
    std::vector<uint64_t> columns{0, 0, 1, 2};
    EXPECT_NO_THROW(check_glow_column_map(columns, 4, 3));
    EXPECT_THROW(check_glow_column_map(columns, 4, 2), InternalFailure);
    EXPECT_THROW(check_glow_column_map(columns, 5, 3), InternalFailure);
}

}  // namespace
}  // namespace morvelan
