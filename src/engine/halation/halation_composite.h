// The composite of the halation pass: every pixel screen-blended with the
// tint, scaled by the glow of its map cell and by the strength. The per-pixel
// row definition, its tabled form and the pool pass that runs the tabled form.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "engine/looks/film_params.h"

namespace morvelan {

struct HalationParams {
    uint64_t glow_map_height;
    uint64_t height;
    uint64_t width;
    std::span<const uint64_t> glow_column_map;
    std::span<const uint16_t> glow_map;
    uint64_t glow_map_width;
    std::array<uint32_t, 3> composite_tint;  // R, G, B, each 0..255
    uint32_t composite_strength;             // 1..255
};

// The definition. Reads the blurred glow map and the column map; rewrites
// the width * 3 bytes of image row y in place. Pixels whose cell holds 0
// are left as they are; no channel decreases. Tests every index it reads.
void composite_halation_row(const HalationParams& params, uint64_t y, std::span<uint8_t> row);

// inv = 255 - a of every glow value f 0..255 and channel R, G, B; entry 0
// is never read (pixels without glow are skipped).
using HalationBlendTable = std::array<std::array<uint8_t, 3>, 256>;
HalationBlendTable build_halation_blend_table(const std::array<uint32_t, 3>& composite_tint,
                                              uint32_t composite_strength);

// Same bytes as composite_halation_row, with the glow colour looked up in
// `blend` and no test per pixel: assumes a column map passed by
// check_glow_column_map against params.glow_map_width.
void composite_halation_row_tabled(const HalationParams& params, const HalationBlendTable& blend, uint64_t y,
                                   std::span<uint8_t> row);

// Clamps strength and tint from `look` to 0..255, checks the column map
// once, builds the blend table and runs composite_halation_row_tabled (the
// same bytes as composite_halation_row) over every image row on the worker
// pool. Reads `glow_map` and `glow_column_map`; writes only the buffer.
void composite_halation(std::span<uint8_t> buffer, uint32_t width, uint32_t height, const FilmParams& look,
                        std::span<const uint64_t> glow_column_map, std::span<const uint16_t> glow_map,
                        uint64_t glow_map_width, uint64_t glow_map_height);

}  // namespace morvelan
