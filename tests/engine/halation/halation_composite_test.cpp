// The halation composite: the tabled row form against the definition.
#include "engine/halation/halation_composite.h"

#include <gtest/gtest.h>

#include <array>
#include <utility>
#include <vector>

#include "engine/halation/glow_map_geometry.h"
#include "support/noise_image.h"

namespace morvelan {
namespace {

using Pixels = std::vector<uint8_t>;

// The tabled composite against the per-pixel definition, over maps with
// zero, full and assorted cells, and clamped tints.
TEST(HalationComposite, TabledRowsGiveTheSameBytes) {
    // Widths step by one to 20 and then by 9 up to 130. Heights 1 to 21 give one to five map rows,
    // so both single-cell and multi-cell maps are composited.
    for (uint32_t width = 1; width <= 130; width += (width < 20 ? 1 : 9)) {
        for (uint32_t height : {1u, 5u, 9u, 21u}) {
            const Pixels source = noise_image(width, height, width + 1000 * height);
            const uint64_t map_width = glow_map_width(width), map_height = glow_map_height(height);
            std::vector<uint64_t> columns(width);
            build_glow_column_map(columns, map_width);
            std::vector<uint16_t> map(map_width * map_height);
            // Every third cell is zero, the rest take (i * 97) % 256, and cell 0 is forced to 255,
            // so each map has empty, full and middling glow.
            for (size_t i = 0; i < map.size(); ++i) map[i] = static_cast<uint16_t>(i % 3 == 0 ? 0 : (i * 97) % 256);
            map[0] = 255;
            // Tint channels reach both 0 and 255, and strengths 1, 130 and 255 reach both ends of
            // the byte range.
            for (const auto& [tint, strength] :
                 {std::pair{std::array<uint32_t, 3>{255, 60, 40}, 130u}, std::pair{std::array<uint32_t, 3>{0, 255, 7}, 255u},
                  std::pair{std::array<uint32_t, 3>{255, 255, 255}, 1u}}) {
                const HalationParams params{.glow_map_height = map_height,
                                            .height = height,
                                            .width = width,
                                            .glow_column_map = columns,
                                            .glow_map = map,
                                            .glow_map_width = map_width,
                                            .composite_tint = tint,
                                            .composite_strength = strength};
                // The blend table is built once per tint and strength, then reused for every row.
                const HalationBlendTable blend = build_halation_blend_table(tint, strength);
                for (uint64_t y = 0; y < height; ++y) {
                    // Both rows start as the same copy of source row y, and the per-pixel
                    // composite_halation_row is the reference for the tabled form.
                    Pixels expected(source.begin() + y * width * 3, source.begin() + (y + 1) * width * 3);
                    Pixels actual = expected;
                    composite_halation_row(params, y, expected);
                    composite_halation_row_tabled(params, blend, y, actual);
                    ASSERT_EQ(actual, expected) << width << "x" << height << " row " << y;
                }
            }
        }
    }
}

}  // namespace
}  // namespace morvelan
