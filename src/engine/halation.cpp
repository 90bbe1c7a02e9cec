#include "engine/halation.h"

#include "engine/box_blur.h"
#include "engine/glow_map.h"
#include "engine/halation_composite.h"
#include "platform/fresh_buffer.h"
#include "platform/internal_failure.h"

namespace morvelan {

// Reads and rewrites the graded RGB buffer in place; the column map and the
// two glow maps live only for this call and are released on every way out.
void apply_halation(std::span<uint8_t> buffer, uint32_t width, uint32_t height, const FilmParams& params) {
    MF_CHECK(width != 0 && height != 0, "halation of an empty image");
    MF_CHECK(buffer.size() == uint64_t{width} * height * 3, "halation buffer does not match its size");
    const uint64_t map_width = glow_map_width(width);
    const uint64_t map_height = glow_map_height(height);
    const int32_t threshold = glow_threshold(params.halation_threshold);
    const GlowExcessTable excess_table = build_glow_excess_table(threshold);

    // Declared in reverse order of release: scratch map, glow map, column map.
    FreshBuffer<uint64_t> column_map(width);
    build_glow_column_map(column_map.span(), map_width);

    FreshBuffer<uint16_t> glow_map(map_width * map_height);
    accumulate_glow_map_parallel(
        GlowSource{
            .buffer = buffer,
            .width = width,
            .height = height,
            .glow_threshold = threshold,
            .glow_excess_table = excess_table,
            .glow_column_map = column_map.span(),
        },
        glow_map.span(), map_width, map_height);

    FreshBuffer<uint16_t> scratch_map(map_width * map_height);
    blur_glow_map(glow_map.span(), scratch_map.span(), map_width, map_height);

    composite_halation(buffer, width, height, params, column_map.span(), glow_map.span(), map_width,
                       map_height);
}

}  // namespace morvelan
