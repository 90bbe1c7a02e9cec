// The glow map's sizes, the image-to-map index mapping and the row bands.
#include "engine/halation/glow_map_geometry.h"

#include <algorithm>

#include "platform/internal_failure.h"

namespace morvelan {

uint64_t glow_map_width(uint32_t width) { return std::max<uint64_t>(width >> 2, 1); }

uint64_t glow_map_height(uint32_t height) { return std::max<uint64_t>(height >> 2, 1); }

uint64_t glow_index(uint64_t position, uint64_t image_size, uint64_t map_size) {
    MF_CHECK(image_size != 0 && map_size != 0, "glow mapping of an empty size");
    return std::min(position * map_size / image_size, map_size - 1);
}

void build_glow_column_map(std::span<uint64_t> glow_column_map, uint64_t glow_map_width) {
    const uint64_t width = glow_column_map.size();
    for (uint64_t x = 0; x < width; ++x) glow_column_map[x] = glow_index(x, width, glow_map_width);
}

void check_glow_column_map(std::span<const uint64_t> glow_column_map, uint64_t width, uint64_t glow_map_width) {
    MF_CHECK(glow_column_map.size() >= width, "glow column map shorter than a row");
    for (uint64_t x = 0; x < width; ++x)
        MF_CHECK(glow_column_map[x] < glow_map_width, "glow column out of bounds");
}

GlowBand glow_band(uint64_t g, uint64_t height, uint64_t glow_map_height) {
    MF_CHECK(height != 0 && glow_map_height != 0 && g < glow_map_height, "glow band out of range");
    // glow_index(y) == g exactly for g * height <= y * map_height <
    // (g + 1) * height; the last row also takes every row the cap sends it.
    const auto first_at = [&](uint64_t row) { return (row * height + glow_map_height - 1) / glow_map_height; };
    const uint64_t first = std::min(first_at(g), height);
    const uint64_t end = g + 1 == glow_map_height ? height : std::min(first_at(g + 1), height);
    return GlowBand{first, std::max(first, end)};
}

}  // namespace morvelan
