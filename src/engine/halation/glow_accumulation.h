// The accumulation of the glow map: each cell raised to the largest glow
// among the image pixels that fall into it, on the calling thread (the
// definition) or glow row by glow row on the worker pool (what the pass runs).
#pragma once

#include <cstdint>
#include <span>

#include "engine/halation/glow_excess_table.h"
#include "engine/halation/glow_map_geometry.h"

namespace morvelan {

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
