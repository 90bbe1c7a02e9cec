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
void apply_chromatic_aberration(std::span<uint8_t> buffer, uint32_t width, uint32_t height,
                                int32_t aberration_px) {
    MF_CHECK(width != 0 && height != 0, "aberration of an empty image");
    MF_CHECK(buffer.size() == uint64_t{width} * height * 3, "aberration buffer does not match its size");
    FreshBuffer<uint8_t> source(buffer.size());
    std::memcpy(source.span().data(), buffer.data(), buffer.size());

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
    parallel_for_each_row(buffer, uint64_t{width} * 3, [&params](uint64_t y, std::span<uint8_t> row) {
        chromatic_aberration_row(params, y, row);
    });
}

}  // namespace morvelan
