// The running-sum box blur of the glow map, by rows on the pool and by
// columns on the calling thread.
#include "engine/halation/box_blur.h"

#include <algorithm>

#include "engine/halation/glow_map_row.h"
#include "platform/internal_failure.h"
#include "platform/worker_pool.h"

namespace morvelan {
namespace {

// Radius 2 gives a window of 5 values, and FULL_WINDOW depends on it.
constexpr uint64_t GLOW_BLUR_RADIUS = 2;
constexpr int GLOW_BLUR_ITERATIONS = 3;
// The count of a window that no edge cuts.
constexpr uint64_t FULL_WINDOW = 2 * GLOW_BLUR_RADIUS + 1;

// floor(sum / count); the full window's divisor is a constant the compiler
// turns into a multiplication.
inline uint32_t window_mean(uint32_t sum, uint32_t count) {
    // Both branches give the same quotient; the first lets the common case divide by a constant.
    if (count == FULL_WINDOW) return sum / FULL_WINDOW;
    return sum / count;
}

}  // namespace

// Keeps a running sum over the window lower .. upper: each step writes the mean, then adds the
// value entering at the top and drops the one leaving at the bottom, so each value is added and
// removed at most once. For example, with n = 10 and r = 2 the window starts at 0 .. 2; after x =
// 0 it grows to 0 .. 3, and after x = 2 it drops src[0] and becomes 1 .. 5.
void box_blur_line(const BlurParams& params, std::span<uint16_t> destination,
                   std::span<const uint16_t> source) {
    const uint64_t n = params.line_length;
    const uint64_t r = params.blur_radius;
    MF_CHECK(n != 0, "box blur of an empty line");
    MF_CHECK(destination.size() >= n && source.size() >= n, "box blur line shorter than its length");
    const uint16_t* src = source.data();
    uint16_t* dst = destination.data();
    // Both ends stay within 0 .. n - 1 and lower <= upper, so every read is
    // in bounds and count >= 1.
    uint64_t lower = 0;
    uint64_t upper = std::min(r, n - 1);
    // The window holds at most 2 * r + 1 values of at most 65535 each.
    uint32_t sum = 0;
    for (uint64_t j = 0; j <= upper; ++j) sum += src[j];
    for (uint64_t x = 0; x < n; ++x) {
        const uint32_t count = static_cast<uint32_t>(upper - lower + 1);
        dst[x] = static_cast<uint16_t>(window_mean(sum, count));
        const uint64_t next_upper = std::min(n - 1, x + 1 + r);
        // Near the right end next_upper stays at n - 1, and this test keeps the last value from
        // being added again. For n = 3 and r = 2 the window stays 0 .. 2, and all three outputs
        // are the mean of all three values.
        if (next_upper > upper) {
            sum += src[next_upper];
            upper = next_upper;
        }
        const uint64_t next_lower = x + 1 > r ? x + 1 - r : 0;
        // Subtracts src[lower] before moving lower, so the value that leaves the window is the one
        // taken out.
        if (next_lower > lower) {
            sum -= src[lower];
            lower = next_lower;
        }
    }
}

// Each row reads only its own row of glow_map and writes only its own row of scratch, so the rows
// run in parallel with no shared writes.
void box_blur_rows(std::span<uint16_t> scratch, std::span<const uint16_t> glow_map, uint64_t glow_map_width,
                   uint64_t blur_radius) {
    const BlurParams params{.blur_radius = blur_radius, .line_length = glow_map_width};
    parallel_for_each_row_pair(scratch, glow_map, glow_map_width,
                               [&params](std::span<uint16_t> destination, std::span<const uint16_t> source) {
                                   box_blur_line(params, destination, source);
                               });
}

// Walks whole rows instead of single columns, so each step reads one contiguous scratch row and
// updates the sums of every column.
void box_blur_columns(std::span<uint16_t> glow_map, std::span<const uint16_t> scratch,
                      uint64_t glow_map_width, uint64_t glow_map_height, uint64_t blur_radius,
                      std::span<uint32_t> column_sums) {
    const uint64_t n = glow_map_height;
    const uint64_t r = blur_radius;
    MF_CHECK(n != 0, "box blur of an empty column");
    MF_CHECK(column_sums.size() >= glow_map_width, "box blur column sums shorter than a row");
    // The same running window as box_blur_line, one sum per column; the
    // window's rows and count are shared by all columns.
    const std::span<uint32_t> sums = column_sums.first(glow_map_width);
    // Zeroing here is why the contents of column_sums on entry do not matter.
    std::fill(sums.begin(), sums.end(), 0u);
    auto add_row = [&](uint64_t j) {
        const std::span<const uint16_t> row = glow_map_row(scratch, j, glow_map_width);
        for (uint64_t x = 0; x < glow_map_width; ++x) sums[x] += row[x];
    };
    auto subtract_row = [&](uint64_t j) {
        const std::span<const uint16_t> row = glow_map_row(scratch, j, glow_map_width);
        for (uint64_t x = 0; x < glow_map_width; ++x) sums[x] -= row[x];
    };
    uint64_t lower = 0;
    uint64_t upper = std::min(r, n - 1);
    for (uint64_t j = 0; j <= upper; ++j) add_row(j);
    for (uint64_t y = 0; y < n; ++y) {
        const uint32_t count = static_cast<uint32_t>(upper - lower + 1);
        const std::span<uint16_t> out = glow_map_row(glow_map, y, glow_map_width);
        // The divisor is the same for a whole output row, so the choice is made once per row, not
        // per cell.
        if (count == FULL_WINDOW) {
            for (uint64_t x = 0; x < glow_map_width; ++x) out[x] = static_cast<uint16_t>(sums[x] / FULL_WINDOW);
        } else {
            for (uint64_t x = 0; x < glow_map_width; ++x) out[x] = static_cast<uint16_t>(sums[x] / count);
        }
        const uint64_t next_upper = std::min(n - 1, y + 1 + r);
        if (next_upper > upper) {
            add_row(next_upper);
            upper = next_upper;
        }
        const uint64_t next_lower = y + 1 > r ? y + 1 - r : 0;
        if (next_lower > lower) {
            // The window gives up the row `lower` only after output row y has been written from
            // the sums that include it.
            subtract_row(lower);
            lower = next_lower;
        }
    }
}

// Each iteration reads glow_map into scratch and writes the result back into glow_map, so the
// result is in glow_map after each iteration. Three iterations of radius 2 spread a single cell up
// to 6 cells in each direction.
void blur_glow_map(std::span<uint16_t> glow_map, std::span<uint16_t> scratch, uint64_t glow_map_width,
                   uint64_t glow_map_height, std::span<uint32_t> column_sums) {
    for (int i = 0; i < GLOW_BLUR_ITERATIONS; ++i) {
        box_blur_rows(scratch, glow_map, glow_map_width, GLOW_BLUR_RADIUS);
        box_blur_columns(glow_map, scratch, glow_map_width, glow_map_height, GLOW_BLUR_RADIUS, column_sums);
    }
}

}  // namespace morvelan
