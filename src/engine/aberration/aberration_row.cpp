// The sample positions and both forms of the aberration row kernel.
#include "engine/aberration/aberration_row.h"

#include <algorithm>
#include <cmath>

#include "engine/common/saturating.h"
#include "platform/internal_failure.h"

namespace morvelan {
namespace {

// roundf, then the float clamp to [0, bound] (a -0 stays and gives index 0),
// then the integer limit: from 2^24 on the float bound can round above
// `limit`.
inline uint64_t sample_index(float position, float bound, uint64_t limit) {
    float rounded = std::roundf(position);
    if (0.0f > rounded) rounded = 0.0f;
    if (bound < rounded) rounded = bound;
    return std::min(sat_u64(rounded), limit);
}

// The source rows that image row `row_index` takes its red and its blue
// from, each pointing at its first such byte. Both rows are checked to lie
// wholly inside the source, so a column index up to width - 1 stays inside.
struct SourceRows {
    const uint8_t* red;
    const uint8_t* blue;
};

SourceRows source_rows_of(const AberrationParams& params, uint64_t row_index, std::span<uint8_t> row) {
    const uint64_t width = params.width;
    MF_CHECK(params.height != 0, "aberration of an image without rows");
    MF_CHECK(row.size() / 3 >= width, "image row shorter than its width");
    const AberrationSamples rows =
        aberration_samples(row_index, params.aberration_center_y, params.aberration_scale, params.height);
    const uint64_t source_rows = params.aberration_source.size() / 3 / width;
    MF_CHECK(rows.red < source_rows && rows.blue < source_rows, "aberration sample row out of bounds");
    return {.red = params.aberration_source.data() + rows.red * width * 3,
            .blue = params.aberration_source.data() + rows.blue * width * 3 + 2};
}

}  // namespace

AberrationSamples aberration_samples(uint64_t position, float center, float scale, uint64_t size) {
    const uint64_t limit = size - 1;
    const float bound = static_cast<float>(limit);
    const float pf = static_cast<float>(position);
    const float d = (pf - center) * scale;
    return {.red = sample_index(pf + d, bound, limit), .blue = sample_index(pf - d, bound, limit)};
}

void chromatic_aberration_row(const AberrationParams& params, uint64_t row_index, std::span<uint8_t> row) {
    const uint64_t width = params.width;
    if (width == 0) return;
    // Every column index below is at most width - 1 by its limit.
    const SourceRows source = source_rows_of(params, row_index, row);
    const uint8_t* red_row = source.red;
    const uint8_t* blue_row = source.blue;

    const float center = params.aberration_center_x;
    const float scale = params.aberration_scale;
    const uint64_t limit = width - 1;
    const float bound = static_cast<float>(limit);
    uint8_t* pixel = row.data();
    for (uint64_t x = 0; x < width; ++x, pixel += 3) {
        const float xf = static_cast<float>(x);
        const float dx = (xf - center) * scale;
        pixel[0] = red_row[sample_index(xf + dx, bound, limit) * 3];
        pixel[2] = blue_row[sample_index(xf - dx, bound, limit) * 3];
    }
}

void build_aberration_columns(std::span<uint32_t> red, std::span<uint32_t> blue, float center, float scale) {
    const uint64_t width = red.size();
    MF_CHECK(blue.size() == width && width != 0, "aberration column tables do not match the width");
    MF_CHECK(width - 1 <= UINT32_MAX, "aberration columns beyond 32 bits");
    for (uint64_t x = 0; x < width; ++x) {
        const AberrationSamples samples = aberration_samples(x, center, scale, width);
        red[x] = static_cast<uint32_t>(samples.red);
        blue[x] = static_cast<uint32_t>(samples.blue);
    }
}

void chromatic_aberration_row_tabled(const AberrationParams& params, const AberrationColumns& columns,
                                     uint64_t row_index, std::span<uint8_t> row) {
    const uint64_t width = params.width;
    if (width == 0) return;
    MF_CHECK(columns.red.size() >= width && columns.blue.size() >= width,
             "aberration column tables shorter than a row");
    // The tables hold columns below width (build_aberration_columns limits
    // them), so every read stays inside its sample row.
    const SourceRows source = source_rows_of(params, row_index, row);
    const uint8_t* red_row = source.red;
    const uint8_t* blue_row = source.blue;
    const uint32_t* red = columns.red.data();
    const uint32_t* blue = columns.blue.data();
    uint8_t* pixel = row.data();
    for (uint64_t x = 0; x < width; ++x, pixel += 3) {
        pixel[0] = red_row[uint64_t{red[x]} * 3];
        pixel[2] = blue_row[uint64_t{blue[x]} * 3];
    }
}

}  // namespace morvelan
