// The row kernel of the chromatic-aberration pass: the sample positions, the
// per-pixel row definition and the tabled form that the pass runs.
#pragma once

#include <cstdint>
#include <span>

namespace morvelan {

struct AberrationParams {
    float aberration_center_y;
    float aberration_scale;
    uint64_t height;
    uint64_t width;
    float aberration_center_x;
    std::span<const uint8_t> aberration_source;  // width * height * 3 bytes
};

// Where along one axis of `size` pixels the pixel at `position` takes its red
// and its blue from: position +/- (position - center) * scale, rounded
// halfway away from zero, clamped to 0 .. size - 1 in float, then limited
// to size - 1 as an integer. Assumes size >= 1.
struct AberrationSamples {
    uint64_t red;
    uint64_t blue;
};
AberrationSamples aberration_samples(uint64_t position, float center, float scale, uint64_t size);

// The definition. Reads only params.aberration_source; rewrites the red and
// blue bytes of image row `row_index` (width * 3 bytes) and never its green
// bytes. A width of 0 leaves the row alone.
void chromatic_aberration_row(const AberrationParams& params, uint64_t row_index, std::span<uint8_t> row);

// The column samples depend only on x: red and blue column of every x, made
// once per call. Every entry is at most width - 1.
struct AberrationColumns {
    std::span<const uint32_t> red;
    std::span<const uint32_t> blue;
};
void build_aberration_columns(std::span<uint32_t> red, std::span<uint32_t> blue, float center, float scale);

// Same bytes as chromatic_aberration_row, with the column samples taken from
// `columns` (width entries each) instead of being worked out per pixel.
void chromatic_aberration_row_tabled(const AberrationParams& params, const AberrationColumns& columns,
                                     uint64_t row_index, std::span<uint8_t> row);

}  // namespace morvelan
