// The halation pass: a tinted glow spread from the highlights of the graded
// image, gathered on a quarter-size map, box-blurred and screen-blended back.
#pragma once

#include <cstdint>
#include <span>

#include "engine/looks/film_params.h"
#include "platform/fresh_buffer.h"

namespace morvelan {

// Every temporary of one halation pass, zero-filled. A look takes it before
// its first pass writes a byte, so that exhausted memory leaves the caller's
// pixels as they were. Good for one pass only: the glow map must start at 0.
// Released in the order column sums, scratch map, glow map, column map.
struct HalationScratch {
    HalationScratch(uint32_t width, uint32_t height);

    FreshBuffer<uint64_t> glow_column_map;   // width entries
    FreshBuffer<uint16_t> glow_map;          // glow_map_width * glow_map_height cells
    FreshBuffer<uint16_t> glow_scratch_map;  // the same size
    FreshBuffer<uint32_t> blur_column_sums;  // glow_map_width sums
};

// Reads and rewrites the graded RGB buffer in place: excess table, column
// map, accumulation, blur, composite, in that order. Allocates nothing; all
// of its memory is in `scratch`. Assumes halation_strength > 0, width and
// height non-zero, a buffer of width * height * 3 bytes and scratch made for
// this width and height, not yet used (the sizes are checked).
void apply_halation(std::span<uint8_t> buffer, uint32_t width, uint32_t height, const FilmParams& params,
                    HalationScratch& scratch);

// The same with scratch of its own.
void apply_halation(std::span<uint8_t> buffer, uint32_t width, uint32_t height, const FilmParams& params);

}  // namespace morvelan
