#include "engine/chromatic_aberration.h"

#include <cmath>
#include <cstring>

#include "engine/aberration_row.h"
#include "platform/fresh_buffer.h"
#include "platform/internal_failure.h"
#include "platform/worker_pool.h"

namespace morvelan {

// Reads the whole buffer into a copy first, so that every row samples the
// image as it stood before the pass; the copy is released on every way out.
// The copy is its own pool pass (band by band into fresh memory), complete
// before any row is rewritten.
void apply_chromatic_aberration(std::span<uint8_t> buffer, uint32_t width, uint32_t height,
                                int32_t aberration_px) {
    MF_CHECK(width != 0 && height != 0, "aberration of an empty image");
    MF_CHECK(buffer.size() == uint64_t{width} * height * 3, "aberration buffer does not match its size");
    const uint64_t row_length = uint64_t{width} * 3;
    FreshBuffer<uint8_t> source(buffer.size());
    const uint8_t* original = buffer.data();
    parallel_for_each_row(source.span(), row_length, [original, row_length](uint64_t y, std::span<uint8_t> row) {
        std::memcpy(row.data(), original + y * row_length, row.size());
    });

    const float center_x = (static_cast<float>(width) - 1.0f) * 0.5f;
    const float center_y = (static_cast<float>(height) - 1.0f) * 0.5f;
    float radius = std::sqrt(center_x * center_x + center_y * center_y);
    if (!(radius > 1.0f)) radius = 1.0f;
    const float scale = static_cast<float>(aberration_px) / radius;

    const AberrationParams params{
        .aberration_center_y = center_y,
        .aberration_scale = scale,
        .height = height,
        .width = width,
        .aberration_center_x = center_x,
        .aberration_source = source.span(),
    };
    FreshBuffer<uint32_t> red_columns(width);
    FreshBuffer<uint32_t> blue_columns(width);
    build_aberration_columns(red_columns.span(), blue_columns.span(), center_x, scale);
    const AberrationColumns columns{red_columns.span(), blue_columns.span()};
    parallel_for_each_row(buffer, row_length, [&params, &columns](uint64_t y, std::span<uint8_t> row) {
        chromatic_aberration_row_tabled(params, columns, y, row);
    });
}

}  // namespace morvelan
