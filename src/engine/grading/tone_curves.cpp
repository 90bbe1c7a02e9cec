// The tone curves of one grading call, built in float32 one rounding per step.
#include "engine/grading/tone_curves.h"

#include "engine/common/saturating.h"

// Every entry is a chain of float32 operations, each rounded on its own in
// the order written here; the tables of the looks depend on that rounding,
// so no step may be merged, reordered or replaced by a reciprocal.

namespace morvelan {
namespace {

// A NaN fails both tests and passes through.
float clamp_code(float v) {
    if (v < 0.0f) v = 0.0f;
    if (v > 255.0f) v = 255.0f;
    return v;
}

// Clamped, truncated toward zero; NaN gives 0.
uint8_t to_byte(float v) { return static_cast<uint8_t>(sat_u32(clamp_code(v))); }

// ((1 - x) * at_black + s) + x * at_white with x = s / 255, then clamped:
// an offset that is full at black and fades out linearly toward white, and
// the reverse.
float add_ramp_offsets(float s, float at_black, float at_white) {
    const float x = s / 255.0f;
    float a = 1.0f - x;
    a = a * at_black;
    a = a + s;
    const float b = x * at_white;
    return clamp_code(a + b);
}

float blend_smootherstep(float s, float mix) {
    float x = s / 255.0f;
    if (x < 0.0f) x = 0.0f;
    if (x > 1.0f) x = 1.0f;
    const float cube = (x * x) * x;
    const float p = (x * 6.0f - 15.0f) * x + 10.0f;
    const float q = p * cube;
    return clamp_code((q * 255.0f - s) * mix + s);
}

}  // namespace

ByteCurve build_channel_curve(float gain, float black_lift, float white_offset, float shadow_tint,
                              float highlight_tint, float s_curve_mix) {
    const bool blend = s_curve_mix != 0.0f;  // true for NaN, false for -0.0
    ByteCurve curve{};
    for (int i = 0; i < 256; ++i) {
        float s = static_cast<float>(i) * gain;
        // No lower bound here: a negative gain reaches the lift negative.
        if (s > 255.0f || s != s) s = 255.0f;
        s = add_ramp_offsets(s, black_lift, white_offset);
        if (blend) s = blend_smootherstep(s, s_curve_mix);
        s = add_ramp_offsets(s, shadow_tint, highlight_tint);
        curve[i] = to_byte(s);
    }
    return curve;
}

ByteCurve build_master_curve(float contrast, float brightness) {
    ByteCurve curve{};
    for (int i = 0; i < 256; ++i) {
        float v = static_cast<float>(i) - 128.0f;
        v = v * contrast;
        v = v + 128.0f;
        v = v * brightness;
        curve[i] = to_byte(v);
    }
    return curve;
}

ByteCurve build_mono_curve() {
    ByteCurve curve{};
    for (int i = 0; i < 256; ++i) {
        const float x = static_cast<float>(i) / 255.0f;
        float y;
        if (x < 0.08f) {
            y = x * 0.3f;
        } else if (x <= 0.92f) {
            const float t = (x - 0.08f) / 0.84f;
            const float u = t * t;
            const float w = 3.0f - (t + t);
            y = w * u;
            y = y * 0.976f;
            y = y + 0.024f;
        } else {
            y = (x - 0.92f) * 1.2f + 0.92f;
        }
        curve[i] = to_byte(y * 255.0f);
    }
    return curve;
}

ToneCurves build_tone_curves(const FilmParams& params) {
    const float black_lift = static_cast<float>(params.black_lift);
    const float white_offset = static_cast<float>(params.white_offset);
    const float mix = params.s_curve_mix;
    ToneCurves curves{};
    if (params.monochrome != 0) curves.mono_curve = build_mono_curve();
    curves.curve_r = build_channel_curve(params.gain_r, black_lift, white_offset,
                                         static_cast<float>(params.shadow_tint_r),
                                         static_cast<float>(params.highlight_tint_r), mix);
    curves.curve_g = build_channel_curve(params.gain_g, black_lift, white_offset,
                                         static_cast<float>(params.shadow_tint_g),
                                         static_cast<float>(params.highlight_tint_g), mix);
    curves.curve_b = build_channel_curve(params.gain_b, black_lift, white_offset,
                                         static_cast<float>(params.shadow_tint_b),
                                         static_cast<float>(params.highlight_tint_b), mix);
    curves.master_curve = build_master_curve(params.contrast, params.brightness);
    return curves;
}

}  // namespace morvelan
