// The scalar grading row kernel against the reference model and hand-worked pixels.
#include "engine/grading/grade_row.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "engine/grading/tone_curves.h"
#include "engine/looks/look_table.h"
#include "grade_reference.h"
#include "support/scramble.h"

namespace morvelan {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::reference_grade_row;

using testing::Scramble;

// Unlike the vector test's helper, the seed goes to Scramble as given, one byte() per element.
Bytes random_bytes(std::size_t n, uint32_t seed) {
    Scramble r{seed};
    Bytes bytes(n);
    for (uint8_t& b : bytes) b = r.byte();
    return bytes;
}

ByteCurve random_curve(uint32_t seed) {
    Scramble r{seed};
    ByteCurve c{};
    for (uint8_t& b : c) b = r.byte();
    return c;
}

ByteCurve identity_curve() {
    ByteCurve c{};
    for (int i = 0; i < 256; ++i) c[i] = static_cast<uint8_t>(i);
    return c;
}

// Every step a no-op: identity curves and Q10 factors of 1, nothing on.
GradeParams neutral_params(uint32_t width) {
    // The colour mix is (c x 1024 + l x 0) >> 10 = c. The zeroed vignette scale gives q = 0, so a
    // factor of 1024. The mono weights sum to 1024, as the model's luma weights do.
    GradeParams p{};
    p.width = width;
    p.mono_weight_r = 306;
    p.mono_weight_g = 601;
    p.mono_weight_b = 117;
    p.mono_curve = identity_curve();
    p.master_curve = identity_curve();
    p.mono_tint_q10_r = p.mono_tint_q10_g = p.mono_tint_q10_b = 1024;
    p.color_matrix_q10 = {1024, 0, 0, 0, 1024, 0, 0, 0, 1024};
    p.curve_r = p.curve_g = p.curve_b = identity_curve();
    p.luma_weight = 0;
    p.chroma_weight = 1024;
    return p;
}

// A linear search of the scalar table by name. An unknown name records a failure and returns the
// row unchanged, so the test goes on.
Bytes run(const char* variant, const GradeParams& p, uint64_t row_index, Bytes row) {
    for (const GradeRowVariant& v : SCALAR_GRADE_ROWS) {
        if (std::string(v.name) == variant) {
            v.grade_row(p, row_index, row);
            return row;
        }
    }
    ADD_FAILURE() << "no variant " << variant;
    return row;
}

FilmParams look(const char* name) { return film_params_for(name).value(); }

GradeParams params_for_look(const FilmParams& look, uint32_t width, uint32_t height) {
    return make_grade_params(look, width, height, build_tone_curves(look));
}

// Fixtures for the comparison with the reference model: table looks, a record
// pushed past every usual range, and hand-made parameters with scrambled
// curves and factors that make each step visible.
std::vector<std::pair<std::string, GradeParams>> fixtures() {
    std::vector<std::pair<std::string, GradeParams>> out;
    // Every fixture is 9 pixels wide, so the lengths tried below are 27, 26 and 31 bytes.
    const uint32_t w = 9, h = 6;

    FilmParams leak = look("M-Leak");
    leak.leak_corner = 3;
    out.emplace_back("M-Leak corner 3", params_for_look(leak, w, h));
    FilmParams sepia = look("M-Sepia");
    sepia.leak_color_r = 90;
    sepia.leak_color_g = 40;
    out.emplace_back("M-Sepia with leak", params_for_look(sepia, w, h));
    out.emplace_back("M-Vivid", params_for_look(look("M-Vivid"), w, h));
    out.emplace_back("M-Cine", params_for_look(look("M-Cine"), w, h));

    FilmParams wild = look("M-Kodachrome");
    wild.saturation = 2.6f;
    wild.grain_amount = 300;
    wild.vignette_strength = 0.9f;
    wild.color_matrix = {2.5f, -1.5f, 0.3f, -0.7f, 1.9f, 0.8f, 0.1f, -2.0f, 3.0f};
    wild.gain_r = wild.gain_g = wild.gain_b = 0.4f;  // mono weights summing past 1024
    wild.mono_tint_r = 1.6f;
    wild.mono_tint_g = 0.3f;
    wild.leak_color_r = 300;
    wild.leak_color_b = 4000000000u;  // g * k wraps at 32 bits
    wild.leak_corner = 2;
    ToneCurves wild_curves = build_tone_curves(wild);
    // The mono curve is replaced with the plain build_mono_curve() after the tone curves are
    // built, and the rest of the wild curves are kept.
    wild_curves.mono_curve = build_mono_curve();
    out.emplace_back("wild", make_grade_params(wild, w, h, wild_curves));

    GradeParams scrambled = neutral_params(w);
    scrambled.mono_curve = random_curve(11);
    scrambled.master_curve = random_curve(12);
    scrambled.curve_r = random_curve(13);
    scrambled.curve_g = random_curve(14);
    scrambled.curve_b = random_curve(15);
    scrambled.mono_weight_r = 700;
    // 255 x 3000000000 overflows 32 bits, so the mono sum wraps, as the model's wrap_unsigned32
    // expects.
    scrambled.mono_weight_g = 3000000000u;
    scrambled.mono_weight_b = 90;
    scrambled.mono_tint_q10_r = 1500;
    scrambled.mono_tint_q10_g = 800;
    // t x (2^32 - 1) wraps to 2^32 - t. For t = 1 that shifts down to 4194303 and caps at 255,
    // while t = 0 stays 0.
    scrambled.mono_tint_q10_b = 4294967295u;
    // INT32_MAX and INT32_MIN in the third matrix row make that row's sum wrap at signed 32 bits.
    scrambled.color_matrix_q10 = {900, 300, -150, -2000, 2600, 100, 2147483647, 5, -2147483647 - 1};
    scrambled.luma_weight = -700;
    scrambled.chroma_weight = 1724;
    scrambled.vignette_center_x = 3.25f;
    scrambled.vignette_center_y = 2.5f;
    scrambled.vignette_scale = (uint64_t{1} << 30) + 777;  // crosses the cut-off at 2^34
    scrambled.grain_amount = 77;
    scrambled.leak_center_x = 1.5f;
    // The leak centre sits one row above row 0, so even row 0 is at least one unit from it
    // vertically.
    scrambled.leak_center_y = -1.0f;
    scrambled.leak_falloff = 2000.0f;
    scrambled.leak_color.leak_color_r = 120;
    scrambled.leak_color.leak_color_g = 20;
    scrambled.leak_color.leak_color_b = 255;
    out.emplace_back("scrambled", scrambled);
    return out;
}

TEST(GradeRow, EveryVariantMatchesTheReferenceModel) {
    const uint64_t row_indices[] = {0, 1, 2, 5, 4294967295ull, 4294967296ull + 3, 1ull << 40};
    for (const auto& [fixture_name, params] : fixtures()) {
        for (std::size_t v = 0; v < GRADE_ROW_VARIANT_COUNT; ++v) {
            const GradeFeatures features = grade_row_variant_features(v);
            // The variant is chosen from its features, not looked up by index, and it must be the
            // one GRADE_ROW_VARIANTS lists at v.
            const GradeRowVariant& variant = choose_grade_row(features);
            ASSERT_STREQ(variant.name, GRADE_ROW_VARIANTS[v].name);
            // Exact, one byte short, one pixel and a byte long.
            for (std::size_t length : {params.width * 3ul, params.width * 3ul - 1, params.width * 3ul + 4}) {
                for (uint64_t y : row_indices) {
                    // Six fixtures, every variant, three lengths and seven row indices, each with
                    // its own input bytes.
                    const Bytes input = random_bytes(length, static_cast<uint32_t>(y * 31 + length + 1));
                    Bytes row = input;
                    variant.grade_row(params, y, row);
                    EXPECT_EQ(row, reference_grade_row(params, features, y, input))
                        << fixture_name << " " << variant.name << " row " << y << " length " << length;
                }
            }
        }
    }
}

TEST(GradeRow, GrainNoisePerRow) {
    // D = 256 on black pixels yields the noise value itself: t = 256 n, (t * 257) >> 16 = n.
    GradeParams p = neutral_params(3);
    p.grain_amount = 256;
    auto noise = [&](uint64_t y) { return run("grade_row_rgb_grain", p, y, Bytes(9, 0)); };
    EXPECT_EQ(noise(0), (Bytes{54, 54, 54, 200, 200, 200, 214, 214, 214}));
    const Bytes row5 = noise(5);
    EXPECT_EQ(Bytes(row5.begin(), row5.begin() + 6), (Bytes{54, 54, 54, 177, 177, 177}));
    // Nearby rows' seeds differ only in low bits, and one step multiplies that gap by 1664525,
    // under 2^24 for up to 8 rows. So the top byte moves by at most one, and the first noise stays
    // 54 or 55.
    const int first[] = {54, 55, 54, 54, 54, 54, 54, 55};
    for (uint64_t y = 0; y < 8; ++y) EXPECT_EQ(noise(y)[0], first[y]) << "row " << y;
    // The seed takes the row index modulo 2^32.
    EXPECT_EQ(noise(4294967296ull + 5), row5);
}

// Steps x + 1 times from the row's seed, as the kernel steps before each pixel. uint32 wraps the
// way wrap_unsigned32 does in the model.
uint32_t noise_at(uint64_t y, uint64_t x) {
    uint32_t state = (static_cast<uint32_t>(y) + 1u) ^ 123456789u;
    for (uint64_t i = 0; i <= x; ++i) state = state * 1664525u + 1013904223u;
    return state >> 24;
}

TEST(GradeRow, GrainBlend) {
    const uint32_t width = 4096;
    GradeParams p = neutral_params(width);
    p.grain_amount = 14;
    const Bytes out = run("grade_row_rgb_grain", p, 0, Bytes(width * 3, 128));
    // Of 4096 pixels, at least one must draw noise 0 and one 255, or the two checks below would
    // never run.
    bool saw_low = false, saw_high = false;
    for (uint32_t x = 0; x < width; ++x) {
        const uint32_t n = noise_at(0, x);
        if (n == 0) {
            // D = 14 on grey 128: t = 128 x 241 = 30848, and 30848 x 257 >> 16 = 120.
            EXPECT_EQ(out[3 * x], 120) << x;
            saw_low = true;
        }
        if (n == 255) {
            // t = 30848 + 255 x 14 = 34418, and 34418 x 257 >> 16 = 134.
            EXPECT_EQ(out[3 * x], 134) << x;
            saw_high = true;
        }
    }
    EXPECT_TRUE(saw_low && saw_high);

    // Where the pixel equals the noise, every value but 0 comes out one lower.
    Bytes same(width * 3);
    for (uint32_t x = 0; x < width; ++x)
        same[3 * x] = same[3 * x + 1] = same[3 * x + 2] = static_cast<uint8_t>(noise_at(3, x));
    for (int32_t d : {1, 14, 255}) {
        p.grain_amount = d;
        const Bytes graded = run("grade_row_rgb_grain", p, 3, same);
        for (std::size_t i = 0; i < same.size(); ++i)
            ASSERT_EQ(graded[i], same[i] == 0 ? 0 : same[i] - 1) << "D " << d << " byte " << i;
    }
}

TEST(GradeRow, VignetteFactor) {
    GradeParams p = neutral_params(64);
    const Bytes px = {200, 100, 255};
    auto pixel_at = [&](uint32_t x, uint64_t y) {
        Bytes row(p.width * 3, 0);
        std::copy(px.begin(), px.end(), row.begin() + 3 * x);
        const Bytes out = run("grade_row_rgb_vignette", p, y, row);
        return Bytes(out.begin() + 3 * x, out.begin() + 3 * x + 3);
    };
    // vx + vy = 900 + 100 with a scale of 2^20: factor 1024 - 62 = 962.
    p.vignette_scale = uint64_t{1} << 20;
    // Red at this pixel: 200 x 962 >> 10 = 187. Green and blue scale the same way.
    EXPECT_EQ(pixel_at(30, 10), (Bytes{187, 93, 239}));
    EXPECT_EQ(pixel_at(0, 0), px);  // at the centre q = 0
    // q = 2^34 - 1 gives factor 1, q = 2^34 gives 0: both black.
    p.vignette_center_x = 1.0f;
    p.vignette_scale = (uint64_t{1} << 34) - 1;
    // At (0, 0), d2 = 1, so q = 2^34 - 1 gives a factor of 1, and 200 x 1 >> 10 = 0.
    EXPECT_EQ(pixel_at(0, 0), (Bytes{0, 0, 0}));
    p.vignette_scale = uint64_t{1} << 33;
    // dx = 1 and dy = 1 give 2 x 2^33 = 2^34, exactly the cut-off.
    EXPECT_EQ(pixel_at(2, 1), (Bytes{0, 0, 0}));
    p.vignette_scale = uint64_t{3} << 32;  // q = 3 * 2^33: past the cut-off, not a wrapped factor
    EXPECT_EQ(pixel_at(2, 1), (Bytes{0, 0, 0}));
    // Less than a pixel from the centre each square truncates to 0.
    p.vignette_center_x = 0.5f;
    p.vignette_center_y = 0.4f;
    p.vignette_scale = std::numeric_limits<uint64_t>::max();
    EXPECT_EQ(pixel_at(0, 0), px);
    EXPECT_EQ(pixel_at(1, 0), px);
    // The corner of a 640 x 480 image at strength 0.3 keeps 717/1024.
    GradeParams corner = neutral_params(640);
    corner.vignette_center_x = 320.0f;
    corner.vignette_center_y = 240.0f;
    corner.vignette_scale = 32212;
    Bytes row(640 * 3, 0);
    std::copy(px.begin(), px.end(), row.begin());
    const Bytes out = run("grade_row_rgb_vignette", corner, 0, row);
    // d2 = 320^2 + 240^2 = 160000. x 32212, then >> 24, gives 307, a factor of 717, and 200 x 717
    // >> 10 = 140.
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 3), (Bytes{140, 70, 178}));
}

TEST(GradeRow, LightLeak) {
    GradeParams p = neutral_params(3);
    p.leak_color.leak_color_r = 160;
    p.leak_color.leak_color_g = 70;
    p.leak_color.leak_color_b = 30;
    // glow = 1024 - d2 * falloff / 64: 1024 at d2 0, 0.5 at d2 1, negative at d2 4.
    p.leak_falloff = 65504.0f;
    const Bytes in = {60, 10, 250, 120, 0, 0, 120, 0, 0};
    // Pixel 0 is the centre, so glow 1024 adds the full colour: 60 + 160 = 220, 10 + 70 = 80, and
    // 250 + 30 caps at 255. Pixel 1 at glow 0.5 is unchanged.
    EXPECT_EQ(run("grade_row_rgb_leak", p, 0, in), (Bytes{220, 80, 255, 120, 0, 0, 120, 0, 0}));
    Bytes second = in;
    second[0] = 120;
    EXPECT_EQ(run("grade_row_rgb_leak", p, 0, second)[0], 255);
    p.leak_falloff = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(run("grade_row_rgb_leak", p, 0, in), in);
}

TEST(GradeRow, SaturationMix) {
    GradeParams p = neutral_params(1);
    const Bytes px = {200, 100, 50};
    EXPECT_EQ(run("grade_row_rgb", p, 0, px), px);
    p.luma_weight = 1024;
    p.chroma_weight = 0;
    // l = (306 x 200 + 601 x 100 + 117 x 50) >> 10 = 127150 >> 10 = 124, and the whole weight goes
    // to l.
    EXPECT_EQ(run("grade_row_rgb", p, 0, px), (Bytes{124, 124, 124}));
    p.luma_weight = 512;
    p.chroma_weight = 512;
    // Half and half: (200 + 124) / 2 = 162, (100 + 124) / 2 = 112, and (50 + 124) / 2 = 87.
    EXPECT_EQ(run("grade_row_rgb", p, 0, px), (Bytes{162, 112, 87}));
    p.luma_weight = 0;
    p.chroma_weight = -1024;
    // A negative chroma weight drives every sum below zero, and the clamp gives 0.
    EXPECT_EQ(run("grade_row_rgb", p, 0, px), (Bytes{0, 0, 0}));
    // Curves first, then the master curve on the mixed value.
    p.chroma_weight = 1024;
    const FilmParams gold = look("M-Gold");
    const ToneCurves curves = build_tone_curves(gold);
    p.curve_r = curves.curve_r;
    p.curve_g = curves.curve_g;
    p.curve_b = curves.curve_b;
    p.master_curve = curves.master_curve;
    const Bytes expected = {curves.master_curve[curves.curve_r[200]],
                            curves.master_curve[curves.curve_g[100]],
                            curves.master_curve[curves.curve_b[50]]};
    EXPECT_EQ(run("grade_row_rgb", p, 0, px), expected);
}

TEST(GradeRow, ColorMatrixClampsItsSums) {
    GradeParams p = neutral_params(1);
    p.color_matrix_q10 = {-1024, 0, 0, 2048, 0, 0, 0, 0, 1024};
    // Row 0 gives -10 and clamps to 0. Row 1 gives 2048 x 10 >> 10 = 20, and for 200 it gives 400,
    // clamped to 255. Row 2 passes blue through.
    EXPECT_EQ(run("grade_row_matrix", p, 0, Bytes{10, 0, 77}), (Bytes{0, 20, 77}));
    EXPECT_EQ(run("grade_row_matrix", p, 0, Bytes{200, 0, 77}), (Bytes{0, 255, 77}));
    p.color_matrix_q10 = {1024, 1024, 0, 0, 1024, 0, 0, 0, 1024};
    EXPECT_EQ(run("grade_row_matrix", p, 0, Bytes{128, 127, 5})[0], 255);  // 255 * 1024 exactly
}

TEST(GradeRow, MonoLuminanceAndTints) {
    GradeParams p = neutral_params(1);
    p.mono_weight_r = p.mono_weight_g = p.mono_weight_b = 400;
    // 255 x 1200 >> 10 = 298, capped to 255 before the identity curves.
    EXPECT_EQ(run("grade_row_mono", p, 0, Bytes{255, 255, 255}), (Bytes{255, 255, 255}));
    p.mono_weight_r = 1024;
    p.mono_weight_g = p.mono_weight_b = 0;
    p.mono_tint_q10_r = 2048;
    p.mono_tint_q10_g = 512;
    p.mono_tint_q10_b = 1024;
    // With lum = 200, the Q10 tints give 400 (capped at 255), 100 and 200.
    EXPECT_EQ(run("grade_row_mono", p, 0, Bytes{200, 9, 9}), (Bytes{255, 100, 200}));
    // The mono curve comes before the master curve.
    p.mono_curve = build_mono_curve();
    p.master_curve = build_master_curve(1.7f, 1.0f);
    // The tint is 1024 on blue, so this holds only if build_mono_curve maps 128 to 131 before the
    // master curve.
    EXPECT_EQ(run("grade_row_mono", p, 0, Bytes{128, 0, 0})[2], p.master_curve[131]);
}

TEST(GradeRow, RowLengthEdges) {
    // Uses the last fixture, the scrambled one, so every step alters the bytes it touches.
    const GradeParams base = fixtures().back().second;
    for (const GradeRowVariant& v : SCALAR_GRADE_ROWS) {
        SCOPED_TRACE(v.name);
        GradeParams p = base;
        p.width = 0;
        const Bytes input = random_bytes(12, 5);
        Bytes row = input;
        v.grade_row(p, 0, row);
        EXPECT_EQ(row, input);  // width 0
        p.width = 3;
        for (std::size_t length : {0, 1, 2}) {
            Bytes tiny(input.begin(), input.begin() + length);
            v.grade_row(p, 0, tiny);
            EXPECT_EQ(tiny, Bytes(input.begin(), input.begin() + length));
        }
        Bytes seven(input.begin(), input.begin() + 7);
        v.grade_row(p, 0, seven);
        EXPECT_EQ(seven[6], input[6]);  // two pixels processed, one byte left
        Bytes full(input.begin(), input.begin() + 9);
        v.grade_row(p, 0, full);
        // Row length only limits how many pixels are graded. The first two pixels come out the
        // same from 7 bytes as from 9.
        EXPECT_TRUE(std::equal(seven.begin(), seven.begin() + 6, full.begin()));
        Bytes longer = input;
        v.grade_row(p, 0, longer);
        EXPECT_TRUE(std::equal(full.begin(), full.end(), longer.begin()));
        // With width 3, a 12-byte row grades 9 bytes and keeps the last 3.
        EXPECT_TRUE(std::equal(input.begin() + 9, input.end(), longer.begin() + 9));
    }
}

}  // namespace
}  // namespace morvelan
