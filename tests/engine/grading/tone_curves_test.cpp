// The tone curves: channel, master and mono curves against worked values.
#include "engine/grading/tone_curves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "engine/looks/look_table.h"

namespace morvelan {
namespace {

// Unwraps the lookup with value(), so an unknown name stops the test rather than supplying a
// default record.
FilmParams look(const char* name) { return film_params_for(name).value(); }

// Entry i holds i. A curve equal to this leaves every byte unchanged.
ByteCurve identity_curve() {
    ByteCurve c{};
    for (int i = 0; i < 256; ++i) c[i] = static_cast<uint8_t>(i);
    return c;
}

using Entries = std::vector<std::pair<int, int>>;  // (index, expected entry)

// Checks only the listed indices, each reported by its index, so worked landmarks can be
// spot-checked without spelling out a whole table.
void expect_entries(const ByteCurve& curve, const Entries& entries) {
    for (auto [index, expected] : entries) EXPECT_EQ(curve[index], expected) << "entry " << index;
}

// Checks an inclusive range against one value, which suits the clipped runs at either end of a
// curve.
void expect_range(const ByteCurve& curve, int first, int last, int expected) {
    for (int i = first; i <= last; ++i) EXPECT_EQ(curve[i], expected) << "entry " << i;
}

TEST(ToneCurves, NeutralArgumentsGiveTheIdentity) {
    // Gain 1 with zero lift, white, tints and mix must map every byte to itself, and so must a
    // contrast and brightness of 1. Cine's own contrast and brightness must also give the identity
    // master curve.
    EXPECT_EQ(build_channel_curve(1, 0, 0, 0, 0, 0), identity_curve());
    EXPECT_EQ(build_master_curve(1, 1), identity_curve());
    const FilmParams cine = look("M-Cine");
    EXPECT_EQ(build_master_curve(cine.contrast, cine.brightness), identity_curve());
}

TEST(ToneCurves, Float32RoundingShowsInTableLooks) {
    const ToneCurves ca = build_tone_curves(look("M-CA"));
    // 50 * 1.02f rounds to exactly 51.0f.
    expect_entries(ca.curve_r, {{49, 49}, {50, 51}, {51, 52}});
    const ToneCurves natural = build_tone_curves(look("M-Natural"));
    // Indices 17, 18 and 19 give 5, 7 and 8, so the output value 6 is skipped.
    expect_entries(natural.master_curve, {{17, 5}, {18, 7}, {19, 8}});
}

TEST(ToneCurves, CineBlendsTheSmootherstep) {
    const ToneCurves cine = build_tone_curves(look("M-Cine"));
    // Cine's red curve is clipped to 0 through entry 17 and to 255 from entry 236.
    expect_range(cine.curve_r, 0, 17, 0);
    expect_entries(cine.curve_r, {{18, 1}, {64, 38}, {128, 129}, {192, 219}, {235, 254}});
    expect_range(cine.curve_r, 236, 255, 255);
    expect_entries(cine.curve_g, {{0, 2}, {64, 45}, {192, 216}, {255, 255}});
    expect_entries(cine.curve_b, {{0, 12}, {64, 52}, {192, 207}, {255, 247}});
    // The same red curve without the blend.
    EXPECT_EQ(build_channel_curve(1, 0, 0, -8, 10, 0)[64], 60);
}

TEST(ToneCurves, MonoCurveIsTheFixedTable) {
    const ByteCurve expected = {
        0,   0,   0,   0,   1,   1,   1,   2,   2,   2,   3,   3,   3,   3,   4,   4,
        4,   5,   5,   5,   6,   6,   6,   6,   6,   6,   6,   6,   7,   7,   7,   7,
        8,   8,   9,   9,   9,   10,  10,  11,  11,  12,  13,  13,  14,  15,  15,  16,
        17,  18,  19,  19,  20,  21,  22,  23,  24,  25,  26,  27,  28,  29,  30,  31,
        32,  33,  35,  36,  37,  38,  39,  41,  42,  43,  45,  46,  47,  49,  50,  51,
        53,  54,  56,  57,  58,  60,  61,  63,  64,  66,  67,  69,  70,  72,  74,  75,
        77,  78,  80,  82,  83,  85,  86,  88,  90,  91,  93,  95,  96,  98,  100, 102,
        103, 105, 107, 108, 110, 112, 114, 115, 117, 119, 120, 122, 124, 126, 127, 129,
        131, 133, 134, 136, 138, 140, 141, 143, 145, 147, 148, 150, 152, 153, 155, 157,
        159, 160, 162, 164, 165, 167, 169, 170, 172, 174, 175, 177, 179, 180, 182, 183,
        185, 187, 188, 190, 191, 193, 194, 196, 197, 199, 200, 202, 203, 205, 206, 207,
        209, 210, 212, 213, 214, 216, 217, 218, 219, 221, 222, 223, 224, 225, 227, 228,
        229, 230, 231, 232, 233, 234, 235, 236, 237, 238, 239, 240, 241, 242, 242, 243,
        244, 245, 245, 246, 247, 247, 248, 249, 249, 250, 250, 251, 251, 252, 252, 252,
        253, 253, 253, 254, 254, 254, 254, 254, 254, 254, 254, 235, 236, 237, 238, 239,
        241, 242, 243, 244, 245, 247, 248, 249, 250, 251, 253, 254, 255, 255, 255, 255,
    };
    // Takes no arguments, so the result is one fixed table whatever the look.
    const ByteCurve mono = build_mono_curve();
    // The whole table is compared first. The spot-checks below repeat a few entries so that a
    // failure names the landmark.
    EXPECT_EQ(mono, expected);
    // The landmarks: end of the toe, the drop where the shoulder restarts.
    expect_range(mono, 0, 3, 0);
    expect_entries(mono, {{4, 1}, {20, 6}, {21, 6}, {128, 131}, {234, 254}, {235, 235},
                          {251, 254}, {252, 255}});
}

TEST(ToneCurves, GainStepHasNoLowerBound) {
    // Gain -1 with lift 10 maps entry i to 10 - i. The result reaches 0 at entry 10 and stays
    // clamped there, so a negative gain is applied as given and only the final byte clamps.
    const ByteCurve curve = build_channel_curve(-1, 10, 0, 0, 0, 0);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(curve[i], 10 - i) << "entry " << i;
    expect_range(curve, 10, 255, 0);
}

TEST(ToneCurves, BlendSwitch) {
    const ByteCurve plain = build_channel_curve(1.1f, 12, -8, 5, 3, 0.0f);
    // A negative-zero mix must take the same unblended path as 0.0f.
    EXPECT_EQ(build_channel_curve(1.1f, 12, -8, 5, 3, -0.0f), plain);
    const ByteCurve nan_mix =
        build_channel_curve(1.1f, 12, -8, 5, 3, std::numeric_limits<float>::quiet_NaN());
    // A NaN mix makes every entry NaN, and each converts to byte 0.
    EXPECT_EQ(nan_mix, ByteCurve{});
}

TEST(ToneCurves, FullMixIsThePlainSmootherstep) {
    const ByteCurve curve = build_channel_curve(1, 0, 0, 0, 0, 1);
    // Mix 1 uses the smootherstep alone. Entry 128 stays 128 and 255 stays 255, while 64 drops to
    // 26.
    expect_entries(curve, {{64, 26}, {127, 126}, {128, 128}, {200, 236}, {254, 254}, {255, 255}});
}

TEST(ToneCurves, OffsetsSaturateAtBothEnds) {
    // Lift 300 pushes every entry past the top, so the whole curve saturates at 255.
    expect_range(build_channel_curve(1, 300, 0, 0, 0, 0), 0, 255, 255);
    const ByteCurve shadow = build_channel_curve(1, 0, 0, -300, 0, 0);
    // Shadow -300 keeps entries 0 to 138 at 0 before the curve climbs back to 255 at the top.
    expect_range(shadow, 0, 138, 0);
    expect_entries(shadow, {{139, 2}, {200, 135}, {255, 255}});
    // A white offset of -40 pulls the top entry down from 255 to 215.
    EXPECT_EQ(build_channel_curve(1, 0, -40, 0, 0, 0)[255], 215);
}

TEST(ToneCurves, NonFiniteArgumentsGiveBytes) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A NaN or infinite gain saturates to 255 at the gain step (0 * inf is NaN).
    expect_range(build_channel_curve(nan, 0, 0, 0, 0, 0), 0, 255, 255);
    expect_range(build_channel_curve(inf, 0, 0, 0, 0, 0), 0, 255, 255);
    // NaN entries of the master curve become 0; so does 0 * inf at entry 128.
    expect_range(build_master_curve(nan, 1), 0, 255, 0);
    // An infinite contrast splits the curve at the midpoint, 0 below and 255 above.
    expect_entries(build_master_curve(inf, 1), {{0, 0}, {127, 0}, {128, 0}, {129, 255}, {255, 255}});
}

TEST(ToneCurves, BuildToneCurvesUsesTheRecord) {
    // The four looks include a monochrome one (Sepia) and one with a nonzero s-curve mix (Cine),
    // so both the mono and the blended paths are compared.
    for (const char* name : {"M-Gold", "M-SplitTone", "M-Cine", "M-Sepia"}) {
        SCOPED_TRACE(name);
        const FilmParams p = look(name);
        const ToneCurves curves = build_tone_curves(p);
        // The record's integer fields are converted to float before they are passed, matching what
        // build_tone_curves must do.
        const float lift = static_cast<float>(p.black_lift);
        const float white = static_cast<float>(p.white_offset);
        EXPECT_EQ(curves.curve_r,
                  build_channel_curve(p.gain_r, lift, white, static_cast<float>(p.shadow_tint_r),
                                      static_cast<float>(p.highlight_tint_r), p.s_curve_mix));
        EXPECT_EQ(curves.curve_g,
                  build_channel_curve(p.gain_g, lift, white, static_cast<float>(p.shadow_tint_g),
                                      static_cast<float>(p.highlight_tint_g), p.s_curve_mix));
        EXPECT_EQ(curves.curve_b,
                  build_channel_curve(p.gain_b, lift, white, static_cast<float>(p.shadow_tint_b),
                                      static_cast<float>(p.highlight_tint_b), p.s_curve_mix));
        EXPECT_EQ(curves.master_curve, build_master_curve(p.contrast, p.brightness));
        // A colour record gets an all-zero mono curve, not the fixed table.
        EXPECT_EQ(curves.mono_curve, p.monochrome != 0 ? build_mono_curve() : ByteCurve{});
    }
}

}  // namespace
}  // namespace morvelan
