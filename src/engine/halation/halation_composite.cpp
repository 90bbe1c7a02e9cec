// The screen blend of the blurred glow into the image, row by row.
#include "engine/halation/halation_composite.h"

#include <algorithm>

#include "engine/halation/glow_map_geometry.h"
#include "engine/halation/glow_map_row.h"
#include "platform/internal_failure.h"
#include "platform/worker_pool.h"

namespace morvelan {
namespace {

// Clamps in signed arithmetic before the unsigned cast, so a negative look value such as -5
// becomes 0 instead of wrapping to a huge number, and 300 becomes 255.
uint32_t clamp_to_byte(int32_t value) { return static_cast<uint32_t>(std::clamp<int32_t>(value, 0, 255)); }

// Glow colour a = tint * f * strength / 65025, at most 255 as the map holds
// at most 255 (the product stays below 2^32).
inline uint32_t glow_colour(uint32_t tint, uint32_t f, uint32_t strength) {
    // The divisor is 255 * 255, so a full tint and full strength give a = f. For example, tint
    // 255, f 128 and strength 170 give 5,548,800 / 65025 = 85.
    return std::min<uint32_t>(tint * f * strength / 65025u, 255u);
}

// The screen blend of channel value p with a glow colour a, given
// inv = 255 - a: no channel decreases and 255 stays 255.
inline uint8_t screen_blend(uint32_t p, uint32_t inv) { return static_cast<uint8_t>(255u - (255u - p) * inv / 255u); }

}  // namespace

// The checked definition. It picks one glow-map row for the whole image row, then maps each pixel
// to a glow cell through the column map. The tabled variant must give the same bytes as this one.
void composite_halation_row(const HalationParams& params, uint64_t y, std::span<uint8_t> row) {
    const uint64_t width = params.width;
    // Only the first width * 3 bytes are rewritten. Any bytes past them in the span are left
    // alone.
    MF_CHECK(row.size() / 3 >= width, "image row shorter than its width");
    MF_CHECK(params.glow_column_map.size() >= width, "glow column map shorter than a row");
    const uint64_t g = glow_index(y, params.height, params.glow_map_height);
    const std::span<const uint16_t> glow_row = glow_map_row(params.glow_map, g, params.glow_map_width);
    const uint32_t strength = params.composite_strength;
    const std::array<uint32_t, 3> tint = params.composite_tint;
    const uint64_t* columns = params.glow_column_map.data();
    uint8_t* pixel = row.data();
    for (uint64_t i = 0; i < width; ++i, pixel += 3) {
        const uint64_t c = columns[i];
        // Every column is tested against the glow row before it is read, so a bad column map stops
        // the pass here.
        MF_CHECK(c < glow_row.size(), "glow column out of bounds");
        const uint32_t f = glow_row[c];
        // With f = 0 the glow colour is 0 and inv is 255, so screen_blend returns p unchanged.
        // Skipping the pixel writes the same bytes.
        if (f == 0) continue;
        // For example, p = 100 with a = 85 gives inv = 170 and 255 - 155 * 170 / 255 = 255 - 103 =
        // 152.
        for (int channel = 0; channel < 3; ++channel)
            pixel[channel] = screen_blend(pixel[channel], 255u - glow_colour(tint[channel], f, strength));
    }
}

// Evaluates glow_colour once for each of the 256 glow values and each channel, using the same
// formula as composite_halation_row. The tabled row then reads one byte per channel instead of
// multiplying and dividing.
HalationBlendTable build_halation_blend_table(const std::array<uint32_t, 3>& composite_tint,
                                              uint32_t composite_strength) {
    HalationBlendTable table{};
    for (uint32_t f = 0; f < 256; ++f) {
        for (int channel = 0; channel < 3; ++channel) {
            table[f][channel] = static_cast<uint8_t>(255u - glow_colour(composite_tint[channel], f, composite_strength));
        }
    }
    return table;
}

// Differs from the definition only in where checks happen. Columns are not tested per pixel; a
// glow value is tested only when it is non-zero and is about to index the table.
void composite_halation_row_tabled(const HalationParams& params, const HalationBlendTable& blend, uint64_t y,
                                   std::span<uint8_t> row) {
    const uint64_t width = params.width;
    MF_CHECK(row.size() / 3 >= width, "image row shorter than its width");
    MF_CHECK(params.glow_column_map.size() >= width, "glow column map shorter than a row");
    const uint64_t g = glow_index(y, params.height, params.glow_map_height);
    const uint16_t* glow_row = glow_map_row(params.glow_map, g, params.glow_map_width).data();
    const uint64_t* columns = params.glow_column_map.data();
    uint8_t* pixel = row.data();
    for (uint64_t i = 0; i < width; ++i, pixel += 3) {
        const uint32_t f = glow_row[columns[i]];
        if (f == 0) continue;
        // The table has rows 0..255 only, so a glow value of 256 or more stops the pass instead of
        // indexing past the table.
        MF_CHECK(f < 256, "glow value above a byte");
        const std::array<uint8_t, 3>& inv = blend[f];
        for (int channel = 0; channel < 3; ++channel) pixel[channel] = screen_blend(pixel[channel], inv[channel]);
    }
}

// All per-call work happens on the calling thread before the pool starts, so the rows only read
// shared, unchanging data.
void composite_halation(std::span<uint8_t> buffer, uint32_t width, uint32_t height, const FilmParams& look,
                        std::span<const uint64_t> glow_column_map, std::span<const uint16_t> glow_map,
                        uint64_t glow_map_width, uint64_t glow_map_height) {
    // A negative tint or strength from the look clamps to 0. A strength of 0 makes every glow
    // colour 0, so no pixel changes.
    const HalationParams params{
        .glow_map_height = glow_map_height,
        .height = height,
        .width = width,
        .glow_column_map = glow_column_map,
        .glow_map = glow_map,
        .glow_map_width = glow_map_width,
        .composite_tint = {clamp_to_byte(look.halation_tint_r), clamp_to_byte(look.halation_tint_g),
                           clamp_to_byte(look.halation_tint_b)},
        .composite_strength = clamp_to_byte(look.halation_strength),
    };
    // The single column-map check stands in for the per-pixel test that the tabled row leaves out.
    // It runs before any row is written.
    check_glow_column_map(glow_column_map, width, glow_map_width);
    // Built once per call and shared read-only by every row.
    const HalationBlendTable blend = build_halation_blend_table(params.composite_tint, params.composite_strength);
    // The row length is computed in 64 bits, so width * 3 cannot wrap for any uint32_t width.
    parallel_for_each_row(buffer, uint64_t{width} * 3, [&params, &blend](uint64_t y, std::span<uint8_t> row) {
        composite_halation_row_tabled(params, blend, y, row);
    });
}

}  // namespace morvelan
