// The box blur of the glow map: a mean over a window of 2 * radius + 1
// values, cut at the edges of the map, floored once per half; the line
// kernel, the row and column halves and the three iterations of the pass.
#pragma once

#include <cstdint>
#include <span>

namespace morvelan {

struct BlurParams {
    uint64_t blur_radius;
    uint64_t line_length;
};

// Reads source values 0 .. line_length - 1 and writes destination value x =
// floor(sum / count) of the source values max(0, x - r) .. min(n - 1, x + r).
// Assumes both rows hold at least line_length values (checked).
void box_blur_line(const BlurParams& params, std::span<uint16_t> destination,
                   std::span<const uint16_t> source);

// Row half, on the worker pool: row r of `scratch` = box_blur_line of row r
// of `glow_map`. Both maps hold glow_map_height rows of glow_map_width values.
void box_blur_rows(std::span<uint16_t> scratch, std::span<const uint16_t> glow_map, uint64_t glow_map_width,
                   uint64_t blur_radius);

// Column half, on the calling thread: glow_map[y][x] = the mean of
// scratch[j][x] over the rows j within blur_radius of y, cut at the edges.
// `column_sums` (at least glow_map_width values, checked) holds the running
// sums; its contents on entry do not matter.
void box_blur_columns(std::span<uint16_t> glow_map, std::span<const uint16_t> scratch,
                      uint64_t glow_map_width, uint64_t glow_map_height, uint64_t blur_radius,
                      std::span<uint32_t> column_sums);

// Three iterations of the row half then the column half, radius 2; leaves
// the result in `glow_map` and overwrites `scratch` and `column_sums`.
void blur_glow_map(std::span<uint16_t> glow_map, std::span<uint16_t> scratch, uint64_t glow_map_width,
                   uint64_t glow_map_height, std::span<uint32_t> column_sums);

}  // namespace morvelan
