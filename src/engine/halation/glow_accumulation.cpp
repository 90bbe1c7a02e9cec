// Serial and parallel accumulation of the glow map.
#include "engine/halation/glow_accumulation.h"

#include <algorithm>
#include <array>

#include "engine/common/pixel_math.h"
#include "engine/halation/glow_map_row.h"
#include "platform/internal_failure.h"
#include "platform/worker_pool.h"

namespace morvelan {

// The excess of a pixel indexes the 256-entry table directly.
static_assert(luma(255, 255, 255) == 255, "luma must stay within a byte");

// Walks the image row by row, finds the glow row with glow_index and the glow column through the
// column map, and raises each cell to the table value of the pixel's excess. Cells are only ever
// raised, so the result is the largest glow over the pixels only when the map starts at 0.
void accumulate_glow_map(const GlowSource& source, std::span<uint16_t> glow_map, uint64_t glow_map_width,
                         uint64_t glow_map_height) {
    const uint64_t width = source.width;
    const uint64_t row_bytes = width * 3;
    MF_CHECK(width != 0, "glow map of an empty row");
    MF_CHECK(source.glow_column_map.size() >= width, "glow column map shorter than a row");
    // Dividing, rather than multiplying row_bytes by the height, keeps this test free of overflow.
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
            // The excess is 0 at or below the threshold and at most 255 - threshold above it, so
            // it always indexes the 256-entry table.
            const uint32_t excess = l > threshold ? l - threshold : 0;
            const uint64_t c = columns[x];
            MF_CHECK(c < glow_map_width, "glow column out of bounds");
            uint16_t& cell = glow_row[c];
            cell = std::max(cell, table[excess]);
        }
    }
}

namespace {

// Columns are reduced this many at a time, so the band scratch lives on
// the stack whatever the width.
constexpr uint64_t GLOW_CHUNK = 4096;

// The __restrict qualifiers promise that the running maxima and the pixels do not overlap, which
// lets the compiler vectorise the loop.
inline void raise_to_row_luma(uint8_t* __restrict max_luma, const uint8_t* __restrict pixel, uint64_t count) {
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t l = static_cast<uint8_t>(luma(pixel[3 * i], pixel[3 * i + 1], pixel[3 * i + 2]));
        max_luma[i] = std::max(max_luma[i], l);
    }
}

}  // namespace

// For each chunk of columns, first takes the largest luma of each column over every row of the
// band, then does one table lookup and one cell update per column instead of one per pixel.
void accumulate_glow_band(const GlowSource& source, std::span<uint16_t> glow_row, GlowBand band) {
    const uint64_t width = source.width;
    const uint64_t row_bytes = width * 3;
    MF_CHECK(width != 0, "glow map of an empty row");
    MF_CHECK(band.first <= band.end && band.end <= source.height, "glow band outside the image");
    MF_CHECK(source.buffer.size() / row_bytes >= source.height, "image shorter than its height");
    // An empty band leaves the glow row as it was.
    if (band.first == band.end) return;
    const uint32_t threshold = static_cast<uint32_t>(source.glow_threshold);
    const GlowExcessTable& table = source.glow_excess_table;
    const uint64_t* columns = source.glow_column_map.data();
    uint16_t* cells = glow_row.data();
    std::array<uint8_t, GLOW_CHUNK> max_luma;
    for (uint64_t x0 = 0; x0 < width; x0 += GLOW_CHUNK) {
        // The last chunk is shorter; for example width 5000 gives chunks of 4096 and 904 columns.
        const uint64_t count = std::min(GLOW_CHUNK, width - x0);
        std::fill_n(max_luma.begin(), count, uint8_t{0});
        for (uint64_t y = band.first; y < band.end; ++y)
            raise_to_row_luma(max_luma.data(), source.buffer.data() + y * row_bytes + x0 * 3, count);
        for (uint64_t i = 0; i < count; ++i) {
            const uint32_t l = max_luma[i];
            const uint16_t glow = table[l > threshold ? l - threshold : 0];
            // No bounds test per column here; the parallel caller has already run
            // check_glow_column_map on the whole map.
            uint16_t& cell = cells[columns[x0 + i]];
            cell = std::max(cell, glow);
        }
    }
}

void accumulate_glow_map_parallel(const GlowSource& source, std::span<uint16_t> glow_map, uint64_t glow_map_width,
                                  uint64_t glow_map_height) {
    // glow_map_width is tested first so the division is defined.
    MF_CHECK(glow_map_width != 0 && glow_map.size() / glow_map_width >= glow_map_height,
             "glow map shorter than its height");
    check_glow_column_map(source.glow_column_map, source.width, glow_map_width);
    // The pool cuts byte rows; each byte row is one glow row of 16-bit cells.
    const std::span<uint8_t> bytes(reinterpret_cast<uint8_t*>(glow_map.data()),
                                   glow_map_width * glow_map_height * sizeof(uint16_t));
    // Each task writes only glow row g. Several image columns can land in the same cell, but all
    // of them belong to that one row, so no two tasks write the same cell. The image is only read.
    parallel_for_each_row(bytes, glow_map_width * sizeof(uint16_t), [&](uint64_t g, std::span<uint8_t>) {
        accumulate_glow_band(source, glow_map_row(glow_map, g, glow_map_width),
                             glow_band(g, source.height, glow_map_height));
    });
}

}  // namespace morvelan
