/*
 * Builds the halation glow map from an RGB image; map sizes are a quarter of the image, at least
 * 1. The threshold is clamped so the excess table's divisor is never zero, and the table maps luma
 * above it onto 0..255. accumulate_glow_map finds each pixel's map row through glow_index and its
 * column through the prebuilt column map, and keeps the largest table value per cell, only ever
 * raising cells.
 */
#include "engine/glow_map.h"

#include <algorithm>

#include "engine/pixel_math.h"

namespace morvelan {

// The excess of a pixel indexes the 256-entry table directly.
static_assert(luma(255, 255, 255) == 255, "luma must stay within a byte");

uint64_t glow_map_width(uint32_t width) { return std::max<uint64_t>(width >> 2, 1); }

uint64_t glow_map_height(uint32_t height) { return std::max<uint64_t>(height >> 2, 1); }

int32_t glow_threshold(int32_t halation_threshold) { return std::clamp<int32_t>(halation_threshold, 0, 254); }

GlowExcessTable build_glow_excess_table(int32_t glow_threshold) {
    MF_CHECK(glow_threshold >= 0 && glow_threshold <= 254, "glow threshold out of range");
    // Divisor runs 1..255; threshold 200 gives 55, so k 30 maps to 7650 / 55 = 139 and k 55
    // reaches 255.
    const uint32_t divisor = 255u - static_cast<uint32_t>(glow_threshold);
    GlowExcessTable table{};
    for (uint32_t k = 0; k < table.size(); ++k) {
        table[k] = static_cast<uint16_t>(std::min<uint32_t>(k * 255u / divisor, 255u));
    }
    return table;
}

uint64_t glow_index(uint64_t position, uint64_t image_size, uint64_t map_size) {
    MF_CHECK(image_size != 0 && map_size != 0, "glow mapping of an empty size");
    // Example: position 7, image 10, map 2 gives 14 / 10 = 1; the min caps positions at or past
    // image_size.
    return std::min(position * map_size / image_size, map_size - 1);
}

void build_glow_column_map(std::span<uint64_t> glow_column_map, uint64_t glow_map_width) {
    const uint64_t width = glow_column_map.size();
    for (uint64_t x = 0; x < width; ++x) glow_column_map[x] = glow_index(x, width, glow_map_width);
}

void accumulate_glow_map(const GlowSource& source, std::span<uint16_t> glow_map, uint64_t glow_map_width,
                         uint64_t glow_map_height) {
    const uint64_t width = source.width;
    const uint64_t row_bytes = width * 3;
    MF_CHECK(width != 0, "glow map of an empty row");
    MF_CHECK(source.glow_column_map.size() >= width, "glow column map shorter than a row");
    // Dividing the length avoids overflowing row_bytes * height; row_bytes is nonzero after the
    // width check.
    MF_CHECK(source.buffer.size() / row_bytes >= source.height, "image shorter than its height");
    const uint32_t threshold = static_cast<uint32_t>(source.glow_threshold);
    const GlowExcessTable& table = source.glow_excess_table;
    const uint64_t* columns = source.glow_column_map.data();
    for (uint64_t y = 0; y < source.height; ++y) {
        const uint8_t* pixel = source.buffer.data() + y * row_bytes;
        const uint64_t g = glow_index(y, source.height, glow_map_height);
        const std::span<uint16_t> glow_row = glow_map_row(glow_map, g, glow_map_width);
        for (uint64_t x = 0; x < width; ++x, pixel += 3) {
            const uint32_t l = luma(pixel[0], pixel[1], pixel[2]);
            // Excess stays within 0..255 - threshold, so it indexes the table directly.
            const uint32_t excess = l > threshold ? l - threshold : 0;
            const uint64_t c = columns[x];
            MF_CHECK(c < glow_map_width, "glow column out of bounds");
            uint16_t& cell = glow_row[c];
            // A maximum, so the order in which pixels reach a cell does not change the result.
            cell = std::max(cell, table[excess]);
        }
    }
}

}  // namespace morvelan
