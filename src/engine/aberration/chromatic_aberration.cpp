// The chromatic-aberration pass: the copy, the centre and scale, the rows.
#include "engine/aberration/chromatic_aberration.h"

#include <cmath>
#include <cstring>

#include "engine/aberration/aberration_row.h"
#include "platform/internal_failure.h"
#include "platform/worker_pool.h"

namespace morvelan {

// Every size comes from width and height in 64 bits, so 6000 x 4000 x 3 = 72,000,000 bytes for the
// copy cannot wrap; each column table holds width entries.
AberrationScratch::AberrationScratch(uint32_t width, uint32_t height)
    : aberration_source(uint64_t{width} * height * 3), red_columns(width), blue_columns(width) {}

void apply_chromatic_aberration(std::span<uint8_t> buffer, uint32_t width, uint32_t height,
                                int32_t aberration_px, AberrationScratch& scratch) {
    MF_CHECK(width != 0 && height != 0, "aberration of an empty image");
    MF_CHECK(buffer.size() == uint64_t{width} * height * 3, "aberration buffer does not match its size");
    // These checks all run before the copy, so a mismatched scratch stops the pass with the
    // caller's pixels unchanged.
    MF_CHECK(scratch.aberration_source.size() == buffer.size() && scratch.red_columns.size() == width &&
                 scratch.blue_columns.size() == width,
             "aberration scratch does not match the image");
    const uint64_t row_length = uint64_t{width} * 3;
    const std::span<uint8_t> source = scratch.aberration_source.span();
    const uint8_t* original = buffer.data();
    parallel_for_each_row(source, row_length, [original, row_length](uint64_t y, std::span<uint8_t> row) {
        std::memcpy(row.data(), original + y * row_length, row.size());
    });

    const float center_x = (static_cast<float>(width) - 1.0f) * 0.5f;
    const float center_y = (static_cast<float>(height) - 1.0f) * 0.5f;
    float radius = std::sqrt(center_x * center_x + center_y * center_y);
    // The negated test also catches NaN. A 1x1 image has radius 0, and this keeps the scale finite
    // and never above aberration_px.
    if (!(radius > 1.0f)) radius = 1.0f;
    // For 6000x4000 the centre is (2999.5, 1999.5) and the radius is about 3604.9, so
    // aberration_px 5 gives a scale of about 0.00139 and a corner's red sits 5 px further out
    // along the diagonal.
    const float scale = static_cast<float>(aberration_px) / radius;

    const AberrationParams params{
        .aberration_center_y = center_y,
        .aberration_scale = scale,
        .height = height,
        .width = width,
        .aberration_center_x = center_x,
        .aberration_source = source,
    };
    build_aberration_columns(scratch.red_columns.span(), scratch.blue_columns.span(), center_x, scale);
    const AberrationColumns columns{scratch.red_columns.span(), scratch.blue_columns.span()};
    // Rows read only the finished copy and never the buffer, so rows may be rewritten in any
    // order.
    parallel_for_each_row(buffer, row_length, [&params, &columns](uint64_t y, std::span<uint8_t> row) {
        chromatic_aberration_row_tabled(params, columns, y, row);
    });
}

void apply_chromatic_aberration(std::span<uint8_t> buffer, uint32_t width, uint32_t height,
                                int32_t aberration_px) {
    // Allocation happens here before any byte is written.
    AberrationScratch scratch(width, height);
    apply_chromatic_aberration(buffer, width, height, aberration_px, scratch);
}

}  // namespace morvelan
