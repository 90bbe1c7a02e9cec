// The scalar definition of the VHS row (contract in vhs_row.h).
#include "engine/vhs/vhs_row.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/common/pixel_math.h"
#include "engine/vhs/vhs_constants.h"
#include "platform/internal_failure.h"

namespace morvelan {
namespace {

// (x - shift) mod width as the remainder 0 .. width - 1: the picture wraps
// around from one edge to the other.
int64_t source_column(uint64_t x, int32_t shift, uint32_t width) {
    // With no shift the column is x itself, which is already below width because the loop stops at
    // pixels.
    if (shift == 0) return static_cast<int64_t>(x);
    const int64_t w = width;
    // In C++, % keeps the sign of the dividend, so a negative remainder is moved into range. For
    // example, x = 2, shift 5 and width 10 give -3, which becomes 7.
    const int64_t r = (static_cast<int64_t>(x) - shift) % w;
    return r < 0 ? r + w : r;
}

// Catches a source column that lies past a row shorter than width * 3 bytes.
uint8_t sample(std::span<const uint8_t> source, uint64_t position) {
    MF_CHECK(position < source.size(), "sample byte " + std::to_string(position) +
                                           " lies outside the row of " +
                                           std::to_string(source.size()) + " bytes");
    return source[position];
}

// Desaturate towards the luma, then contrast and level around 128.
int32_t tone(uint32_t c, uint32_t l, int32_t base) {
    // For example, c = 200 and l = 100 give (133200 + 35800) >> 10 = 165.
    const uint32_t d = (VHS_KEEP_COLOR * c + VHS_TAKE_LUMA * l) >> 10;
    // Continuing the example, (819 * 165 - 104832) >> 10 = 29, and with base 128 the result is
    // 157. Base is only ever 128 or 140, so the result stays between 25 (d = 0) and 241 (d = 255)
    // and is never negative.
    return ((VHS_CONTRAST * static_cast<int32_t>(d) - VHS_CONTRAST_OFFSET) >> 10) + base;
}

}  // namespace

// The first band that holds the row sets its shift and lifts the level; a
// tear-zone row takes the tear shift but keeps the level its band gave it.
VhsRowSetting vhs_row_setting(const VhsParams& params, int32_t y) {
    // A row outside every band gets shift 0 and level 128.
    VhsRowSetting setting{0, 128};
    for (const VhsBand& band : params.vhs_bands) {
        if (band.start_row <= y && y < band.end_row) {
            setting = VhsRowSetting{band.shift, 140};
            break;
        }
    }
    // Applied after the band search, so the tear shift wins even when the row also lies in a band.
    if (y >= params.tear_start_row) setting.shift = params.tear_shift;
    return setting;
}

VhsRowStart vhs_row_start(const VhsParams& params, uint64_t row_index) {
    const int32_t y = static_cast<int32_t>(static_cast<uint32_t>(row_index));
    // Rows 0 and 1 are scanlines, rows 2 and 3 are not, and so on. The noise state is seeded from
    // the row index alone, so a row's output does not depend on which thread runs it or in what
    // order.
    return VhsRowStart{vhs_row_setting(params, y), y >= params.tear_start_row,
                       (static_cast<uint32_t>(y) & 2u) == 0, (static_cast<uint32_t>(y) + 1u) ^ VHS_ROW_SEED};
}

// The check fails when width - 1 does not fit an int32_t, which makes max_column negative.
int32_t clamp_column(int64_t column, int32_t max_column) {
    MF_CHECK(max_column >= 0, "min > max. min = 0, max = " + std::to_string(max_column));
    return static_cast<int32_t>(std::clamp<int64_t>(column, 0, max_column));
}

void scanline_glitch_row(const VhsParams& params, uint64_t row_index, std::span<uint8_t> row,
                         std::span<uint8_t> row_copy) {
    const VhsRowStart start = vhs_row_start(params, row_index);
    const VhsRowSetting setting = start.setting;
    uint32_t state = start.state;

    const uint32_t width = params.width;
    const int32_t max_column = static_cast<int32_t>(width - 1u);
    // A row shorter than width * 3 bytes limits the loop to its whole pixels.
    const uint64_t pixels = std::min<uint64_t>(width, row.size() / 3);
    if (pixels == 0) return;
    // The first pixel's clamp would refuse a width above 2^31; doing it
    // first spares such a row its copy.
    clamp_column(0, max_column);
    MF_CHECK(row_copy.size() >= row.size(), "VHS row copy shorter than its row");
    // The row is rewritten in place while later pixels still read shifted and offset columns.
    // Reading from this copy keeps every read on the original bytes.
    std::copy(row.begin(), row.end(), row_copy.begin());
    const std::span<const uint8_t> source = row_copy.first(row.size());
    for (uint64_t x = 0; x < pixels; ++x) {
        const int64_t sx = source_column(x, setting.shift, width);
        // Red and blue move by the chroma offset in opposite directions and clamp at the row edges
        // instead of wrapping. Green reads sx itself.
        const int32_t red_column = clamp_column(sx + params.chroma_offset, max_column);
        const int32_t blue_column = clamp_column(sx - params.chroma_offset, max_column);

        const uint32_t r = params.vhs_curve_r[sample(source, 3 * static_cast<uint64_t>(red_column))];
        const uint32_t g = params.vhs_curve_g[sample(source, 3 * static_cast<uint64_t>(sx) + 1)];
        const uint32_t b =
            params.vhs_curve_b[sample(source, 3 * static_cast<uint64_t>(blue_column) + 2)];
        const uint32_t l = luma(r, g, b);

        uint32_t e[3] = {static_cast<uint32_t>(tone(r, l, setting.base)),
                         static_cast<uint32_t>(tone(g, l, setting.base)),
                         static_cast<uint32_t>(tone(b, l, setting.base))};
        // The scanline darkening comes before the tear halving, so a scanline pixel in the tear
        // zone is halved after being darkened.
        if (start.scanline) {
            for (uint32_t& c : e) c = (VHS_SCANLINE_KEEP * c) >> 10;
        }
        if (start.in_tear_zone) {
            // A tear-zone pixel advances the state twice per pixel and any other pixel once, so
            // their noise sequences differ. The sum stays at most 120 + 89 = 209.
            state = lcg_next(state);
            const uint32_t t = (state >> 24) % VHS_TEAR_NOISE_RANGE;
            for (uint32_t& c : e) c = (c >> 1) + t;
        }
        state = lcg_next(state);
        const uint32_t n = state >> 24;
        for (int channel = 0; channel < 3; ++channel) {
            // With e at most 241 and n at most 255, the result is at most (227022 + 20910) >> 10 =
            // 242, so it fits a byte.
            row[3 * x + channel] = static_cast<uint8_t>((VHS_KEEP_IMAGE * e[channel] + VHS_NOISE_WEIGHT * n) >> 10);
        }
    }
}

// Allocates its own copy on every call. The pass instead hands each thread a scratch block through
// the other overload.
void scanline_glitch_row(const VhsParams& params, uint64_t row_index, std::span<uint8_t> row) {
    std::vector<uint8_t> row_copy(row.size());
    scanline_glitch_row(params, row_index, row, row_copy);
}

}  // namespace morvelan
