// The halation pass: its scratch and its steps in order.
#include "engine/halation/halation.h"

#include "engine/halation/box_blur.h"
#include "engine/halation/glow_accumulation.h"
#include "engine/halation/glow_excess_table.h"
#include "engine/halation/glow_map_geometry.h"
#include "engine/halation/halation_composite.h"
#include "platform/internal_failure.h"

namespace morvelan {

// For a 1920 x 1080 image: 1920 column entries, two maps of 480 x 270 = 129600 cells each, and 480
// column sums.
HalationScratch::HalationScratch(uint32_t width, uint32_t height)
    : glow_column_map(width),
      glow_map(glow_map_width(width) * glow_map_height(height)),
      glow_scratch_map(glow_map.size()),
      blur_column_sums(glow_map_width(width)) {}

void apply_halation(std::span<uint8_t> buffer, uint32_t width, uint32_t height, const FilmParams& params,
                    HalationScratch& scratch) {
    MF_CHECK(width != 0 && height != 0, "halation of an empty image");
    MF_CHECK(buffer.size() == uint64_t{width} * height * 3, "halation buffer does not match its size");
    const uint64_t map_width = glow_map_width(width);
    const uint64_t map_height = glow_map_height(height);
    // A scratch made for another size fails here, before the column map is built or any pixel is
    // changed.
    MF_CHECK(scratch.glow_column_map.size() == width && scratch.glow_map.size() == map_width * map_height &&
                 scratch.glow_scratch_map.size() == scratch.glow_map.size() &&
                 scratch.blur_column_sums.size() == map_width,
             "halation scratch does not match the image");
    // The threshold is clamped before the table is built, because build_glow_excess_table rejects
    // values outside 0..254.
    const int32_t threshold = glow_threshold(params.halation_threshold);
    const GlowExcessTable excess_table = build_glow_excess_table(threshold);

    const std::span<uint64_t> column_map = scratch.glow_column_map.span();
    // The column map must be filled before the accumulation reads it. The composite reads the same
    // entries again, so each pixel reads back the cell it fed.
    build_glow_column_map(column_map, map_width);

    const std::span<uint16_t> glow_map = scratch.glow_map.span();
    accumulate_glow_map_parallel(
        GlowSource{
            .buffer = buffer,
            .width = width,
            .height = height,
            .glow_threshold = threshold,
            .glow_excess_table = excess_table,
            .glow_column_map = column_map,
        },
        glow_map, map_width, map_height);

    // The blur works on the map that the accumulation has fully written, and it uses the other two
    // scratch buffers for its temporaries.
    blur_glow_map(glow_map, scratch.glow_scratch_map.span(), map_width, map_height,
                  scratch.blur_column_sums.span());

    // Comes last because it rewrites the buffer in place. If it ran earlier, the accumulation
    // would gather glow from pixels that already had glow blended into them.
    composite_halation(buffer, width, height, params, column_map, glow_map, map_width, map_height);
}

void apply_halation(std::span<uint8_t> buffer, uint32_t width, uint32_t height, const FilmParams& params) {
    // All of the scratch is made here, before the other overload writes any byte of the buffer.
    HalationScratch scratch(width, height);
    apply_halation(buffer, width, height, params, scratch);
}

}  // namespace morvelan
