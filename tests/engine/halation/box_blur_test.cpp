// The box blur of the glow map: the line kernel, the row and column halves
// and the three iterations.
#include "engine/halation/box_blur.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/common/pixel_math.h"
#include "platform/internal_failure.h"
#include "platform/worker_pool.h"

namespace morvelan {
namespace {

// floor(sum / count) over the window, summed directly.
std::vector<uint16_t> reference_blur(const std::vector<uint16_t>& line, uint64_t r) {
    // Near the ends the window is cut short, so the count shrinks. With r = 2, 255 at x = 0 gives
    // 255/3 = 85, then 255/4 = 63, then 255/5 = 51.
    const uint64_t n = line.size();
    std::vector<uint16_t> out(n);
    for (uint64_t x = 0; x < n; ++x) {
        const uint64_t lo = x >= r ? x - r : 0, hi = std::min(n - 1, x + r);
        uint32_t sum = 0;
        for (uint64_t j = lo; j <= hi; ++j) sum += line[j];
        // The sum fits uint32: at most 2r + 1 values of 65535 for the radii used here.
        out[x] = static_cast<uint16_t>(sum / (hi - lo + 1));
    }
    return out;
}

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
        // One extra cell holding 999 catches any write past line_length.
        std::vector<uint16_t> destination(c.source.size() + 1, 999);
        box_blur_line({.blur_radius = 2, .line_length = c.source.size()}, destination, c.source);
        EXPECT_EQ(std::vector<uint16_t>(destination.begin(), destination.end() - 1), c.expected);
        EXPECT_EQ(destination.back(), 999) << "wrote past the line";
    }
    uint32_t state = 5;
    for (uint64_t n = 1; n <= 12; ++n) {
        std::vector<uint16_t> source(n);
        // The top byte of each lcg_next state gives repeatable pseudo-random lines from length 1
        // to 12, covering windows cut at one end, both ends or neither.
        for (auto& v : source) v = static_cast<uint16_t>((state = lcg_next(state)) >> 24);
        std::vector<uint16_t> destination(n);
        box_blur_line({.blur_radius = 2, .line_length = n}, destination, source);
        EXPECT_EQ(destination, reference_blur(source, 2)) << n;
    }
}

TEST(BoxBlurLine, RefusesRowsShorterThanTheLine) {
    std::vector<uint16_t> source(4), destination(5);
    // A source shorter than line_length must raise InternalFailure rather than read past its end.
    EXPECT_THROW(box_blur_line({.blur_radius = 2, .line_length = 5}, destination, source), InternalFailure);
}

TEST(BoxBlurColumns, MatchesDirectWindowsAtEveryHeight) {
    uint32_t state = 11;
    for (uint64_t height = 1; height <= 9; ++height) {
        const uint64_t width = 3;
        std::vector<uint16_t> scratch(width * height);
        for (auto& v : scratch) v = static_cast<uint16_t>((state = lcg_next(state)) >> 24);
        // The map starts at 999 so that any cell the column pass fails to write shows up.
        std::vector<uint16_t> map(width * height, 999);
        // The sums start at 77777, so box_blur_columns must reset them before use instead of
        // adding to what is left.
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

TEST(BlurGlowMap, LoneHighlightSpreadsAndLosesToFlooring) {
    for (unsigned threads : {1u, 3u}) {
        // Runs once on one thread and once on three. SPLIT_EVERY_PASS lets the rows pass spread
        // across threads, and the check below expects more than one thread in a pass only when the
        // pool has more.
        reset_worker_pool(threads, SPLIT_EVERY_PASS);
        const uint64_t size = 13, centre = 6;
        std::vector<uint16_t> map(size * size, 0), scratch(size * size, 0);
        std::vector<uint32_t> sums(size);
        map[centre * size + centre] = 255;

        box_blur_rows(scratch, map, size, 2);
        EXPECT_EQ(take_most_threads_in_a_pass() > 1, threads > 1) << threads;
        for (uint64_t y = 0; y < size; ++y) {
            for (uint64_t x = 0; x < size; ++x) {
                const bool inside = y == centre && x + 2 >= centre && x <= centre + 2;
                // The row pass spreads the 255 over five cells as 255/5 = 51.
                ASSERT_EQ(scratch[y * size + x], inside ? 51 : 0) << x << "," << y;
            }
        }
        box_blur_columns(map, scratch, size, size, 2, sums);
        for (uint64_t y = 0; y < size; ++y) {
            for (uint64_t x = 0; x < size; ++x) {
                const bool inside = y + 2 >= centre && y <= centre + 2 && x + 2 >= centre && x <= centre + 2;
                // The column pass floors 51/5 = 10.2 to 10 over a 5 x 5 square, so flooring has
                // already cut the total from 255 to 250.
                ASSERT_EQ(map[y * size + x], inside ? 10 : 0) << x << "," << y;
            }
        }

        std::fill(map.begin(), map.end(), 0);
        map[centre * size + centre] = 255;
        blur_glow_map(map, scratch, size, size, sums);
        const std::vector<uint16_t> centre_row(map.begin() + centre * size, map.begin() + (centre + 1) * size);
        // After three row-and-column iterations the centre row peaks at 5, and each floor lost a
        // little more of the original 255.
        EXPECT_EQ(centre_row, (std::vector<uint16_t>{0, 0, 1, 2, 4, 4, 5, 4, 4, 2, 1, 0, 0}));
    }
}

TEST(BlurGlowMap, SingleCellMapIsUnchanged) {
    std::vector<uint16_t> map{201}, scratch{0};
    std::vector<uint32_t> sums(1);
    // With one cell every window holds only that cell, so the value must come back unchanged.
    blur_glow_map(map, scratch, 1, 1, sums);
    EXPECT_EQ(map[0], 201);
}

}  // namespace
}  // namespace morvelan
