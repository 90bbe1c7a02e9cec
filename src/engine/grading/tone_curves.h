// The five byte tables of one grading call: three channel curves, the master
// curve and the monochrome curve. Built once per call on the calling thread
// from the look's record alone; the rows only read them.
#pragma once

#include "engine/common/byte_curve.h"
#include "engine/looks/film_params.h"

namespace morvelan {

struct ToneCurves {
    ByteCurve mono_curve;  // all zeros for a colour look, which never reads it
    ByteCurve curve_r;
    ByteCurve curve_g;
    ByteCurve curve_b;
    ByteCurve master_curve;
};

// Gain, then black lift / white offset, then the optional smootherstep blend
// (on when `s_curve_mix` is not 0.0 or is NaN), then the shadow / highlight
// tints; each stage clamped to 0..255.
ByteCurve build_channel_curve(float gain, float black_lift, float white_offset, float shadow_tint,
                              float highlight_tint, float s_curve_mix);

// Contrast about code value 128, then brightness.
ByteCurve build_master_curve(float contrast, float brightness);

// The fixed curve of the monochrome looks: linear toe, smoothstep middle,
// linear shoulder (which restarts lower than the middle ends).
ByteCurve build_mono_curve();

ToneCurves build_tone_curves(const FilmParams& params);

}  // namespace morvelan
