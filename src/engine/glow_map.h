// The glow map of the halation pass: a quarter-size map of 16-bit cells, each
// holding the largest highlight excess among the image pixels that fall into
// it. Sizes, the threshold, the excess table, the image-to-map mapping and
// the accumulation.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "platform/internal_failure.h"

namespace morvelan {

// Entry k: the glow of a pixel whose luma exceeds the threshold by k.
using GlowExcessTable = std::array<uint16_t, 256>;

// max(width >> 2, 1); also the row stride of the glow maps.
uint64_t glow_map_width(uint32_t width);
// max(height >> 2, 1).
uint64_t glow_map_height(uint32_t height);

// halation_threshold clamped to 0..254.
int32_t glow_threshold(int32_t halation_threshold);

// Entry k = min(k * 255 / (255 - threshold), 255). Assumes threshold 0..254.
GlowExcessTable build_glow_excess_table(int32_t glow_threshold);

// The map row (or column) of image row (or column) `position`:
// min(position * map_size / image_size, map_size - 1).
uint64_t glow_index(uint64_t position, uint64_t image_size, uint64_t map_size);

// Writes entry x = glow_index(x, width, glow_map_width) for every image
// column; `glow_column_map` holds `width` entries.
void build_glow_column_map(std::span<uint64_t> glow_column_map, uint64_t glow_map_width);

// Row `row` of a row-major map of rows `stride` values long, checked
// against the map's length.
template <class T>
std::span<T> glow_map_row(std::span<T> map, uint64_t row, uint64_t stride) {
    MF_CHECK(row < map.size() / (stride == 0 ? 1 : stride), "glow map row out of bounds");
    return map.subspan(row * stride, stride);
}

// What the accumulation reads: the RGB image and the call's tables.
struct GlowSource {
    std::span<const uint8_t> buffer;
    uint64_t width;
    uint64_t height;
    int32_t glow_threshold;
    const GlowExcessTable& glow_excess_table;
    std::span<const uint64_t> glow_column_map;
};

// Reads the RGB buffer (width * height * 3 bytes); raises every cell of
// `glow_map` (glow_map_width * glow_map_height values, row-major) to the
// largest excess-table value among its pixels. Writes nothing else.
void accumulate_glow_map(const GlowSource& source, std::span<uint16_t> glow_map, uint64_t glow_map_width,
                         uint64_t glow_map_height);

// Tests every entry of a column map against the map width once, so that the
// row and band kernels below need no test per pixel.
void check_glow_column_map(std::span<const uint64_t> glow_column_map, uint64_t width, uint64_t glow_map_width);

// The image rows first .. end - 1 that feed glow row g (every row y with
// glow_index(y, height, glow_map_height) == g); empty when no row does.
struct GlowBand {
    uint64_t first;
    uint64_t end;
};
GlowBand glow_band(uint64_t g, uint64_t height, uint64_t glow_map_height);

// Raises the cells of one glow row to the largest excess-table value among
// the pixels of its band. Because the table and the excess are both
// non-decreasing in the luma, the cell takes the table value of the largest
// luma, so the band is reduced to one maximum luma per column first.
// Assumes a column map passed by check_glow_column_map.
void accumulate_glow_band(const GlowSource& source, std::span<uint16_t> glow_row, GlowBand band);

// Same result as accumulate_glow_map, glow row by glow row on the worker
// pool: each glow row is fed by its own band of image rows and the maximum
// does not depend on the order of the visits.
void accumulate_glow_map_parallel(const GlowSource& source, std::span<uint16_t> glow_map, uint64_t glow_map_width,
                                  uint64_t glow_map_height);

}  // namespace morvelan
