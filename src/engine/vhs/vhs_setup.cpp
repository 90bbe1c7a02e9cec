// Per-call set-up of the VHS look: tape curves, chroma offset, tracking
// bands and tear zone (contract in vhs_setup.h).
#include "engine/vhs/vhs_setup.h"

#include <algorithm>

#include "engine/common/pixel_math.h"

namespace morvelan {
namespace {

// The two products are rounded one after the other; folding gain * 0.88
// into one factor first would change entries (blue at 250 among them).
ByteCurve build_tape_curve(float gain) {
    ByteCurve curve{};
    for (uint32_t v = 0; v < 256; ++v) {
        float f = static_cast<float>(v);
        f = f * gain;
        f = f * 0.88f;
        f = f + 20.0f;
        f = std::clamp(f, 0.0f, 255.0f);
        curve[v] = static_cast<uint8_t>(f);
    }
    return curve;
}

}  // namespace

VhsCurves build_vhs_curves() {
    return VhsCurves{build_tape_curve(1.1f), build_tape_curve(0.92f), build_tape_curve(1.05f)};
}

int32_t chroma_offset(uint32_t width) {
    // Signed on purpose: widths from 2^31 up read as negative and give 2.
    return std::max(int32_t{2}, static_cast<int32_t>(width) / 300);
}

VhsBandDraw build_vhs_bands(uint32_t width, uint32_t height) {
    const uint32_t hmod = std::max(4u, height / 60) - 3;
    const uint32_t mmod = std::max(5u, width / 60) - 4;
    VhsBandDraw draw{{}, VHS_BAND_SEED};
    draw.vhs_bands.reserve(4);
    uint32_t& state = draw.state;
    for (int band = 0; band < 4; ++band) {
        state = lcg_next(state);
        const uint32_t h = state % hmod + 3;
        // A band as tall as the image or taller starts at row 0 without a draw.
        const uint32_t room = height - h;
        uint32_t start_row = 0;
        if (static_cast<int32_t>(room) > 0) {
            state = lcg_next(state);
            start_row = state % room;
        }
        state = lcg_next(state);
        const uint32_t magnitude = state % mmod + 4;
        state = lcg_next(state);
        const uint32_t shift = (state & 1u) != 0 ? 0u - magnitude : magnitude;
        draw.vhs_bands.push_back(VhsBand{static_cast<int32_t>(start_row),
                                         static_cast<int32_t>(start_row + h),
                                         static_cast<int32_t>(shift)});
    }
    return draw;
}

TearZone compute_tear_zone(uint32_t width, uint32_t height, uint32_t state) {
    TearZone zone{};
    zone.tear_start_row = static_cast<int32_t>(height - std::max(2u, height / 80));
    const uint32_t lo = width / 40;
    const uint32_t hi = width / 12;
    if (hi == lo) {
        zone.tear_shift = static_cast<int32_t>(lo);
    } else {
        state = lcg_next(state);
        zone.tear_shift = static_cast<int32_t>(lo + state % (hi - lo));
    }
    return zone;
}

}  // namespace morvelan
