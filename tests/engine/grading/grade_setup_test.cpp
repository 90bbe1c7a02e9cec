// The per-image set-up of grading: features, variant choice, Q10 factors and geometry.
#include "engine/grading/grade_params.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/grading/grade_row.h"
#include "engine/looks/look_table.h"

namespace morvelan {
namespace {

// A quiet NaN fails every ordered comparison, so the case tables below use it to reach the branch
// each setting takes when its test is false.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// Unwraps the table lookup with value(), so a misspelled look name stops the test instead of
// grading a default record.
FilmParams look(const std::string& name) { return film_params_for(name).value(); }

// Builds the curves from the same record it passes in. The default 640 x 480 size is the geometry
// most expected numbers below are worked for: half_diagonal_sq(320, 240) is 160000.
GradeParams setup(const FilmParams& p, uint32_t width = 640, uint32_t height = 480) {
    return make_grade_params(p, width, height, build_tone_curves(p));
}

// Goes record, then feature flags, then the chosen row's name, so these tests depend only on the
// selection logic and not on any pixels.
std::string variant_name(const FilmParams& p) { return choose_grade_row(grade_features(p)).name; }

TEST(GradeSetup, TableLooksReachFourVariants) {
    const struct {
        const char* variant;
        std::vector<std::string> looks;
    } cases[] = {
        {"grade_row_rgb_vignette_grain",
         {"M-Gold", "M-Natural", "M-Morvelan", "M-Portra", "M-Faded", "M-Bleach", "M-Teal",
          "M-Lomo", "M-SplitTone", "M-Polaroid", "M-Cine", "M-Halation", "M-CA"}},
        {"grade_row_matrix_vignette_grain",
         {"M-Vivid", "M-Cinestill", "M-Cross", "M-Fuji", "M-Infrared", "M-Kodachrome", "M-Matrix"}},
        {"grade_row_mono_vignette_grain",
         {"M-MonoX", "M-Sepia", "M-Cyano", "M-Noir", "M-Selenium", "M-Platinum"}},
        {"grade_row_rgb_vignette_grain_leak", {"M-Leak"}},
    };
    // The four lists must add up to LOOK_COUNT - 1 names. A table look left out of every list
    // therefore fails the count, not only the per-name checks.
    std::size_t total = 0;
    for (const auto& c : cases) {
        for (const std::string& name : c.looks) EXPECT_EQ(variant_name(look(name)), c.variant) << name;
        total += c.looks.size();
    }
    EXPECT_EQ(total, LOOK_COUNT - 1);
    const GradeParams leak = setup(look("M-Leak"));
    // With leak_corner 1, M-Leak's light leak sits at the top-right corner, (width, 0), the same
    // mapping GeometryOfTinyAndHugeImages checks for corner 1.
    EXPECT_EQ(leak.leak_center_x, 640.0f);
    EXPECT_EQ(leak.leak_center_y, 0.0f);
}

TEST(GradeSetup, VariantNamesFollowTheFeatures) {
    // Covers all 32 combinations of the five flags. The base is chosen with mono first, then
    // matrix, then rgb, and the suffixes always come in the order vignette, grain, leak. For
    // example, mono and matrix set with only grain gives "grade_row_mono_grain".
    for (int bits = 0; bits < 32; ++bits) {
        const GradeFeatures f{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0, (bits & 8) != 0,
                              (bits & 16) != 0};
        std::string expected = "grade_row_";
        expected += f.mono_path ? "mono" : f.matrix_on ? "matrix" : "rgb";
        if (f.vignette_on) expected += "_vignette";
        if (f.grain_on) expected += "_grain";
        if (f.leak_on) expected += "_leak";
        EXPECT_EQ(choose_grade_row(f).name, expected);
    }
}

TEST(GradeSetup, MonochromeIgnoresTheMatrix) {
    FilmParams p = look("M-Sepia");
    // Entry 0 of 0.5 and entry 1 of 0.2 would turn the matrix on for a colour look. A monochrome
    // record must still report matrix_on false.
    p.color_matrix = {0.5f, 0.2f, 0, 0, 1, 0, 0, 0, 1};
    EXPECT_EQ(variant_name(p), "grade_row_mono_vignette_grain");
    EXPECT_FALSE(grade_features(p).matrix_on);
}

TEST(GradeSetup, VignetteSwitch) {
    const struct {
        float strength;
        bool on;
        uint64_t scale;
    } cases[] = {
        {NaN, false, 0}, {-0.0f, false, 0}, {0.0f, false, 0}, {-0.3f, false, 0},
        {1e-30f, true, 0}, {0.3f, true, 32212},
    };
    for (const auto& c : cases) {
        FilmParams p = look("M-Gold");
        p.vignette_strength = c.strength;
        EXPECT_EQ(grade_features(p).vignette_on, c.on) << c.strength;
        EXPECT_EQ(setup(p).vignette_scale, c.scale) << c.strength;
    }
}

TEST(GradeSetup, GrainAmountIsCopiedWhateverItsSign) {
    for (int32_t amount : {-3, 0, 14, 300}) {
        FilmParams p = look("M-Gold");
        p.grain_amount = amount;
        // Only a positive amount turns grain on, yet the field is copied unchanged even when
        // negative or 300, so any clamping must happen in the row code.
        EXPECT_EQ(grade_features(p).grain_on, amount > 0);
        EXPECT_EQ(setup(p).grain_amount, amount);
    }
}

TEST(GradeSetup, MatrixTestIsExactEquality) {
    const struct {
        std::size_t entry;
        float value;
        bool matrix_on;
        int32_t q10;
    } cases[] = {
        {1, -0.0f, false, 0},      {7, -0.0f, false, 0},      {3, NaN, true, 0},
        {0, 1.0000001f, true, 1024}, {8, 0.999f, true, 1022}, {5, -0.05f, true, -51},
    };
    for (const auto& c : cases) {
        FilmParams p = look("M-Gold");
        p.color_matrix[c.entry] = c.value;
        EXPECT_EQ(grade_features(p).matrix_on, c.matrix_on) << c.entry << " " << c.value;
        EXPECT_EQ(setup(p).color_matrix_q10[c.entry], c.q10) << c.entry << " " << c.value;
    }
    const GradeParams vivid = setup(look("M-Vivid"));
    const std::array<int32_t, 9> expected = {1146, -71, -51, -61, 1146, -61, -51, -71, 1146};
    EXPECT_EQ(vivid.color_matrix_q10, expected);
}

TEST(GradeSetup, AnyLeakChannelTurnsTheLeakOn) {
    for (int channel = 0; channel < 3; ++channel) {
        FilmParams p = look("M-Gold");
        (channel == 0 ? p.leak_color_r : channel == 1 ? p.leak_color_g : p.leak_color_b) = 1;
        EXPECT_TRUE(grade_features(p).leak_on) << channel;
    }
    FilmParams high = look("M-Gold");
    // Sets only the top bit of an unsigned channel, so the switch must treat it as nonzero rather
    // than as a negative value.
    high.leak_color_b = 0x80000000u;
    EXPECT_TRUE(grade_features(high).leak_on);
    EXPECT_FALSE(grade_features(look("M-Gold")).leak_on);
    // With the leak off the falloff stays 0, unlike the 0.4096 the same 640 x 480 size gives
    // M-Leak.
    EXPECT_EQ(setup(look("M-Gold")).leak_falloff, 0.0f);
}

TEST(GradeSetup, SaturationWeights) {
    const struct {
        float saturation;
        int32_t luma, chroma;
    } cases[] = {
        {NaN, 0, 0},
        {3e6f, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()},
        {0.3f, 716, 307},
        {1.3f, -307, 1331},
        {0.0f, 1024, 0},
    };
    for (const auto& c : cases) {
        FilmParams p = look("M-Gold");
        p.saturation = c.saturation;
        const GradeParams g = setup(p);
        EXPECT_EQ(g.luma_weight, c.luma) << c.saturation;
        EXPECT_EQ(g.chroma_weight, c.chroma) << c.saturation;
    }
}

TEST(GradeSetup, MonochromeWeightsAndTints) {
    const struct {
        float r, g, b;
        uint32_t qr, qg, qb;
    } gains[] = {
        {-1.0f, 5e6f, NaN, 0, std::numeric_limits<uint32_t>::max(), 0},
        {0.3f, 0.59f, 0.11f, 307, 604, 112},
    };
    for (const auto& c : gains) {
        FilmParams p = look("M-Sepia");
        p.gain_r = c.r;
        p.gain_g = c.g;
        p.gain_b = c.b;
        const GradeParams g = setup(p);
        EXPECT_EQ(g.mono_weight_r, c.qr);
        EXPECT_EQ(g.mono_weight_g, c.qg);
        EXPECT_EQ(g.mono_weight_b, c.qb);
    }
    const GradeParams sepia = setup(look("M-Sepia"));
    EXPECT_EQ(sepia.mono_tint_q10_r, 1177u);
    EXPECT_EQ(sepia.mono_tint_q10_g, 1024u);
    EXPECT_EQ(sepia.mono_tint_q10_b, 737u);
    // The values exist on the colour side too.
    const GradeParams gold = setup(look("M-Gold"));
    EXPECT_EQ(gold.mono_weight_r, 1146u);
    EXPECT_EQ(gold.mono_tint_q10_g, 1024u);
}

TEST(GradeSetup, GeometryOf640x480) {
    FilmParams p = look("M-Leak");
    const GradeParams g = setup(p, 640, 480);
    EXPECT_EQ(g.width, 640u);
    EXPECT_EQ(g.vignette_center_x, 320.0f);
    EXPECT_EQ(g.vignette_center_y, 240.0f);
    EXPECT_EQ(half_diagonal_sq(g.vignette_center_x, g.vignette_center_y), 160000.0f);
    // The falloff is 65536 / half_diagonal_sq: 65536 / 160000 = 0.4096. At 1 x 1 the divisor is
    // held at 1.0, which gives 65536.
    EXPECT_EQ(g.leak_falloff, 0.4096f);
    const struct {
        uint8_t corner;
        float x, y;
    } corners[] = {{1, 640, 0}, {2, 0, 480}, {3, 640, 480}, {0, 0, 0}, {4, 0, 0}, {255, 0, 0}};
    for (const auto& c : corners) {
        p.leak_corner = c.corner;
        const GradeParams cg = setup(p, 640, 480);
        EXPECT_EQ(cg.leak_center_x, c.x) << int{c.corner};
        EXPECT_EQ(cg.leak_center_y, c.y) << int{c.corner};
    }
    // The centre is set whether or not the leak is on.
    FilmParams off = look("M-Gold");
    off.leak_corner = 3;
    EXPECT_EQ(setup(off, 640, 480).leak_center_x, 640.0f);
    EXPECT_EQ(setup(off, 640, 480).leak_center_y, 480.0f);
}

TEST(GradeSetup, GeometryOfTinyAndHugeImages) {
    const GradeParams one = setup(look("M-Leak"), 1, 1);
    EXPECT_EQ(one.vignette_center_x, 0.5f);
    EXPECT_EQ(one.vignette_center_y, 0.5f);
    // At 1 x 1 the centre is (0.5, 0.5), so the half diagonal squared is 0.25 + 0.25.
    EXPECT_EQ(half_diagonal_sq(0.5f, 0.5f), 0.5f);
    EXPECT_EQ(one.leak_falloff, 65536.0f);  // the denominator is held at 1.0
    // 0.15f * 2^34 / 0.5, truncated.
    EXPECT_EQ(one.vignette_scale, uint64_t{5153960960});

    // 16777217 has no exact float. Halving it lands on 8388608.0f, while width itself is kept
    // exactly as a uint32.
    const GradeParams wide = setup(look("M-Gold"), 16777217, 1);
    EXPECT_EQ(wide.vignette_center_x, 8388608.0f);
    EXPECT_EQ(wide.width, 16777217u);

    // Height 0 still yields a finite scale, because the divisor becomes 320^2 = 102400 from the x
    // half alone.
    const GradeParams empty = setup(look("M-Gold"), 640, 0);
    EXPECT_EQ(empty.vignette_center_y, 0.0f);
    EXPECT_EQ(empty.vignette_scale, uint64_t{75497});  // 0.45f * 2^34 / 102400
}

TEST(GradeSetup, CurvesAndRecordAreCarried) {
    const FilmParams p = look("M-Sepia");
    const ToneCurves curves = build_tone_curves(p);
    const GradeParams g = make_grade_params(p, 8, 8, curves);
    // The tables are carried in by value, so each must compare equal to the curves built
    // beforehand.
    EXPECT_EQ(g.mono_curve, curves.mono_curve);
    EXPECT_EQ(g.master_curve, curves.master_curve);
    EXPECT_EQ(g.curve_r, curves.curve_r);
    EXPECT_EQ(g.curve_g, curves.curve_g);
    EXPECT_EQ(g.curve_b, curves.curve_b);
    EXPECT_EQ(g.leak_color.leak_color_r, p.leak_color_r);
    EXPECT_EQ(g.leak_color.black_lift, p.black_lift);
}

}  // namespace
}  // namespace morvelan
