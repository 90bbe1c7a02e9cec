// The glow map's sizes and the mapping between image pixels and map cells:
// which cell an image row or column falls into, and which image rows feed a
// glow row.
#pragma once

#include <cstdint>
#include <span>

namespace morvelan {

// max(width >> 2, 1); also the row stride of the glow maps.
uint64_t glow_map_width(uint32_t width);
// max(height >> 2, 1).
uint64_t glow_map_height(uint32_t height);

// The map row (or column) of image row (or column) `position`:
// min(position * map_size / image_size, map_size - 1). Accumulation and
// composite both use it, so a pixel reads back the cell it fed.
uint64_t glow_index(uint64_t position, uint64_t image_size, uint64_t map_size);

// Writes entry x = glow_index(x, width, glow_map_width) for every image
// column; `glow_column_map` holds `width` entries.
void build_glow_column_map(std::span<uint64_t> glow_column_map, uint64_t glow_map_width);

// Tests the first `width` entries of a column map against the map width
// once, so that the row kernels that read it need no test per pixel.
void check_glow_column_map(std::span<const uint64_t> glow_column_map, uint64_t width, uint64_t glow_map_width);

// The image rows first .. end - 1 that feed glow row g (every row y with
// glow_index(y, height, glow_map_height) == g); empty when no row does.
struct GlowBand {
    uint64_t first;
    uint64_t end;
};
GlowBand glow_band(uint64_t g, uint64_t height, uint64_t glow_map_height);

}  // namespace morvelan
