// The vector grading families against the scalar one, variant by variant and over whole looks.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/grading/grade_image.h"
#include "engine/grading/grade_params.h"
#include "engine/grading/grade_row.h"
#include "engine/grading/grade_row_family_choice.h"
#include "engine/grading/tone_curves.h"
#include "engine/grading/vector_grade_ranges.h"
#include "engine/grading/vignette_column_terms.h"
#include "engine/looks/look_table.h"
#include "platform/cpu_features.h"
#include "support/noise_image.h"
#include "support/scramble.h"

namespace morvelan {
namespace {

using Bytes = std::vector<uint8_t>;

// The bounds of int16, the width the vector ranges give the mix weights in this file's edge
// values.
constexpr bool fits_int16(int32_t v) { return v >= -32768 && v <= 32767; }

// avx512 comes first. Each family that this processor or build lacks is skipped by
// SKIP_UNLESS_RUNS rather than failed.
const KernelFamily VECTOR_FAMILIES[] = {KernelFamily::avx512, KernelFamily::avx2};

// The families are ordered: this processor runs every one up to its best.
#define SKIP_UNLESS_RUNS(family)                                                                  \
    if (best_kernel_family() < (family) || vector_grade_row_family(family) == nullptr)           \
    GTEST_SKIP() << "this processor or build has no " << kernel_family_name(family) << " kernels"

using testing::Scramble;

// Fills all 256 entries with the top byte of successive Scramble draws, so the curve has no order
// or monotonicity.
ByteCurve random_curve(Scramble& r) {
    ByteCurve c{};
    for (uint8_t& b : c) b = static_cast<uint8_t>(r.next() >> 24);
    return c;
}

Bytes random_bytes(std::size_t n, uint32_t seed) {
    // The seed is forced odd, so seeds that differ only in the low bit (4 and 5, say) give the
    // same bytes.
    Scramble r{seed | 1};
    Bytes b(n);
    for (uint8_t& v : b) v = static_cast<uint8_t>(r.next() >> 24);
    return b;
}

// Parameters inside the vector families' ranges, with every field drawn
// from the edges as well as the middle of those ranges.
GradeParams random_in_range_params(uint32_t seed, uint32_t width) {
    Scramble r{seed * 2654435761u + 1};
    // One draw in three returns one of the listed edge values. The rest come from between(lo, hi).
    // The edges always include the ends of the field's range, even where lo..hi is narrower.
    auto pick = [&](std::initializer_list<int32_t> edges, int32_t lo, int32_t hi) {
        if (r.below(3) == 0) return *(edges.begin() + r.below(static_cast<uint32_t>(edges.size())));
        return r.between(lo, hi);
    };
    GradeParams p{};
    p.width = width;
    p.mono_curve = random_curve(r);
    p.master_curve = random_curve(r);
    p.curve_r = random_curve(r);
    p.curve_g = random_curve(r);
    p.curve_b = random_curve(r);
    p.mono_weight_r = static_cast<uint32_t>(pick({0, 32767, 1024}, 0, 32767));
    p.mono_weight_g = static_cast<uint32_t>(pick({0, 32767, 601}, 0, 32767));
    p.mono_weight_b = static_cast<uint32_t>(pick({0, 32767, 117}, 0, 4000));
    p.mono_tint_q10_r = static_cast<uint32_t>(pick({0, 65535, 1024}, 0, 65535));
    p.mono_tint_q10_g = static_cast<uint32_t>(pick({0, 65535, 1024}, 0, 2048));
    p.mono_tint_q10_b = static_cast<uint32_t>(pick({0, 65535, 737}, 0, 65535));
    for (int32_t& m : p.color_matrix_q10) m = pick({-32768, 32767, 0, 1024}, -3000, 3000);
    p.luma_weight = pick({-32768, 32767, 0, -307}, -3000, 3000);
    p.chroma_weight = pick({-32768, 32767, 1024, 1331}, -3000, 3000);
    // Weights that sum to 1024, as a saturation gives them, take a separate route.
    if (r.below(2) == 0 && fits_int16(1024 - p.chroma_weight)) p.luma_weight = 1024 - p.chroma_weight;
    const float w = static_cast<float>(width);
    // An invented height of 1 to 200 rows, used only to place the vignette and leak centres.
    const float h = static_cast<float>(r.below(200) + 1);
    // A quarter of the time the centre sits left of pixel 0. Otherwise it lies anywhere up to 1.2
    // widths, so it can be past the right end.
    p.vignette_center_x = r.below(4) == 0 ? -3.5f : w * r.unit() * 1.2f;
    p.vignette_center_y = h * r.unit();
    const uint64_t scales[] = {0, 1, 32212, uint64_t{1} << 20, (uint64_t{1} << 34) - 1,
                               0x9E3779B97F4A7C15ull, ~uint64_t{0}};
    // Half the records take one of the seven fixed scales, from 0 through just under the 2^34
    // cut-off to all ones. The others take a draw shifted left by up to 23 bits plus a second
    // draw.
    p.vignette_scale = r.below(2) ? scales[r.below(7)] : (uint64_t{r.next()} << r.below(24)) + r.next();
    p.grain_amount = pick({0, 1, 255, 14}, 0, 255);
    p.leak_center_x = r.below(3) == 0 ? w : (r.unit() * 2.0f - 0.5f) * w;
    p.leak_center_y = r.below(3) == 0 ? 0.0f : (r.unit() * 2.0f - 0.5f) * h;
    // The falloffs include NaN, infinity, negative zero and values large enough to overflow d2 x
    // falloff.
    const float falloffs[] = {0.0f, -0.0f, 1.0f, 65504.0f, std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(), 1e-7f, 3e38f};
    p.leak_falloff = r.below(2) ? falloffs[r.below(8)] : r.unit() * 300.0f;
    p.leak_color.leak_color_r = static_cast<uint32_t>(pick({0, 1023, 160}, 0, 1023));
    p.leak_color.leak_color_g = static_cast<uint32_t>(pick({0, 1023, 70}, 0, 300));
    p.leak_color.leak_color_b = static_cast<uint32_t>(pick({0, 1023, 30}, 0, 1023));
    return p;
}

// Runs `variant` of `family` on a copy of `input`, with the column table
// that the pass would build.
Bytes run_variant(const GradeRowVariant& variant, GradeParams p, uint64_t y, Bytes row) {
    // The column table must outlive the grade_row call, so the vector is held in this frame while
    // p points at its data.
    const std::vector<uint64_t> terms = vignette_column_terms(p);
    p.vignette_column_terms = terms.data();
    variant.grade_row(p, y, row);
    return row;
}

// The indices straddle 2^32, so a vector seed that did not take the row mod 2^32 would differ from
// scalar on rows 4294967295 and 4294967296 + 7.
const uint64_t ROW_INDICES[] = {0, 1, 6, 12345, 4294967295ull, 4294967296ull + 7, 1ull << 40};

class VectorGradeRows : public ::testing::TestWithParam<KernelFamily> {};

// Index v must name the same variant in the vector table, the scalar table and GRADE_ROW_VARIANTS,
// since every test below pairs family[v] with SCALAR_GRADE_ROWS[v].
TEST_P(VectorGradeRows, TableMatchesTheScalarOrderAndNames) {
    SKIP_UNLESS_RUNS(GetParam());
    const GradeRowFamily& family = *vector_grade_row_family(GetParam());
    for (std::size_t i = 0; i < GRADE_ROW_VARIANT_COUNT; ++i) {
        EXPECT_EQ(std::string(family[i].name), SCALAR_GRADE_ROWS[i].name);
        EXPECT_EQ(std::string(family[i].name), GRADE_ROW_VARIANTS[i].name);
    }
}

TEST_P(VectorGradeRows, EveryVariantMatchesScalarOnEveryTailLength) {
    SKIP_UNLESS_RUNS(GetParam());
    const GradeRowFamily& family = *vector_grade_row_family(GetParam());
    for (uint32_t record = 0; record < 6; ++record) {
        for (uint32_t width = 1; width <= 200; ++width) {
            // record x 1000 + width gives each record and width pair its own seed, because width
            // never passes 200.
            const GradeParams p = random_in_range_params(record * 1000 + width, width);
            for (std::size_t v = 0; v < GRADE_ROW_VARIANT_COUNT; ++v) {
                // Asserted rather than assumed: if the generator ever left the vector ranges, the
                // vector and scalar tables could rightly disagree.
                ASSERT_TRUE(within_vector_grade_ranges(p, grade_row_variant_features(v)));
                for (uint64_t y : ROW_INDICES) {
                    // The whole row plus two bytes, so that trailing bytes must stay.
                    const Bytes input = random_bytes(width * 3 + 2, static_cast<uint32_t>(y) ^ (width * 77 + v));
                    Bytes expected = input;
                    SCALAR_GRADE_ROWS[v].grade_row(p, y, expected);
                    ASSERT_EQ(run_variant(family[v], p, y, input), expected)
                        << family[v].name << " record " << record << " width " << width << " row " << y;
                }
            }
        }
    }
}

TEST_P(VectorGradeRows, RowsShorterThanTheWidth) {
    SKIP_UNLESS_RUNS(GetParam());
    const GradeRowFamily& family = *vector_grade_row_family(GetParam());
    // Width 100 means 300 bytes per full row, and every length below is shorter, so the row's
    // length, not the width, limits the pixels. Lengths such as 5 and 97 end inside a pixel.
    const GradeParams p = random_in_range_params(99, 100);
    for (std::size_t v = 0; v < GRADE_ROW_VARIANT_COUNT; ++v) {
        for (std::size_t length : {0, 1, 2, 3, 5, 95, 96, 97, 98, 191, 192, 193, 299}) {
            const Bytes input = random_bytes(length, static_cast<uint32_t>(length + v));
            Bytes expected = input;
            SCALAR_GRADE_ROWS[v].grade_row(p, 3, expected);
            EXPECT_EQ(run_variant(family[v], p, 3, input), expected) << family[v].name << " length " << length;
        }
    }
}

// Around the edges of the 192-byte steps, with the width past the row.
TEST_P(VectorGradeRows, RowLengthsAroundWholeSteps) {
    SKIP_UNLESS_RUNS(GetParam());
    const GradeRowFamily& family = *vector_grade_row_family(GetParam());
    // Width 300 is 900 bytes, longer than every length here, so each row ends inside the vector
    // steps, or just past them, at the byte count listed.
    const GradeParams p = random_in_range_params(7, 300);
    for (std::size_t v = 0; v < GRADE_ROW_VARIANT_COUNT; ++v) {
        for (std::size_t length : {63, 64, 65, 127, 128, 129, 189, 190, 194, 195, 383, 384, 385, 575, 576, 577}) {
            const Bytes input = random_bytes(length, static_cast<uint32_t>(3 * length + v));
            Bytes expected = input;
            SCALAR_GRADE_ROWS[v].grade_row(p, 5, expected);
            EXPECT_EQ(run_variant(family[v], p, 5, input), expected) << family[v].name << " length " << length;
        }
    }
}

// Mix weights that sum to exactly 1024 and ones just off it, at the ends
// of the int16 range and in the middle: all must give the scalar bytes.
TEST_P(VectorGradeRows, MixWeightsOnAndBesideASumOf1024) {
    SKIP_UNLESS_RUNS(GetParam());
    const GradeRowFamily& family = *vector_grade_row_family(GetParam());
    const uint32_t width = 150;
    for (int32_t chroma : {-31744, -307, 0, 1, 1024, 1331, 1894, 32767}) {
        for (int32_t off : {-1, 0, 1}) {
            GradeParams p = random_in_range_params(static_cast<uint32_t>(chroma + 40000), width);
            p.chroma_weight = chroma;
            p.luma_weight = 1024 - chroma + off;
            // luma = 1024 - chroma + off can leave int16. For chroma -31744, luma is 32768 + off,
            // so only off = -1 (32767) is kept.
            if (!fits_int16(p.luma_weight)) continue;
            for (std::size_t v = 0; v < 16; ++v) {  // the colour paths
                ASSERT_TRUE(within_vector_grade_ranges(p, grade_row_variant_features(v)));
                const Bytes input = random_bytes(width * 3, static_cast<uint32_t>(chroma) * 3 + static_cast<uint32_t>(off + 1));
                Bytes expected = input;
                SCALAR_GRADE_ROWS[v].grade_row(p, 9, expected);
                EXPECT_EQ(run_variant(family[v], p, 9, input), expected)
                    << family[v].name << " chroma " << chroma << " luma " << p.luma_weight;
            }
        }
    }
}

TEST_P(VectorGradeRows, LongRowsKeepTheGrainStateRunning) {
    // Widths 1000 and 4099 run many vector steps, and 4099 is three pixels past a multiple of 64.
    // The grain state must carry from step to step and into the tail, as it does in the scalar
    // loop.
    SKIP_UNLESS_RUNS(GetParam());
    const GradeRowFamily& family = *vector_grade_row_family(GetParam());
    for (uint32_t width : {1000u, 4099u}) {
        const GradeParams p = random_in_range_params(width, width);
        for (std::size_t v = 0; v < GRADE_ROW_VARIANT_COUNT; ++v) {
            const Bytes input = random_bytes(width * 3, width + static_cast<uint32_t>(v));
            Bytes expected = input;
            SCALAR_GRADE_ROWS[v].grade_row(p, 77, expected);
            EXPECT_EQ(run_variant(family[v], p, 77, input), expected) << family[v].name << " width " << width;
        }
    }
}

// Records outside the vector ranges: the choice falls back to the scalar
// kernels for the whole call, and the result is the scalar one.
TEST_P(VectorGradeRows, OutOfRangeRecordsFallBackToScalar) {
    SKIP_UNLESS_RUNS(GetParam());
    struct Case {
        const char* what;
        void (*edit)(FilmParams&);
    };
    // Each case pushes one FilmParams field out of range, or to NaN, on top of each of four base
    // looks. The vector-family call must still return the scalar bytes.
    const Case cases[] = {
        {"grain 300", [](FilmParams& f) { f.grain_amount = 300; }},
        {"saturation 40", [](FilmParams& f) { f.saturation = 40.0f; }},
        {"saturation NaN", [](FilmParams& f) { f.saturation = std::numeric_limits<float>::quiet_NaN(); }},
        {"matrix entry 50", [](FilmParams& f) { f.color_matrix[4] = 50.0f; }},
        {"matrix entry NaN", [](FilmParams& f) { f.color_matrix[2] = std::numeric_limits<float>::quiet_NaN(); }},
        {"mono gain 40", [](FilmParams& f) { f.monochrome = 1; f.gain_g = 40.0f; }},
        {"mono tint 70", [](FilmParams& f) { f.monochrome = 1; f.mono_tint_b = 70.0f; }},
        {"leak colour 4e9", [](FilmParams& f) { f.leak_color_b = 4000000000u; }},
        {"leak colour 1024", [](FilmParams& f) { f.leak_color_r = 1024; }},
        {"vignette 1e30", [](FilmParams& f) { f.vignette_strength = 1e30f; }},
        {"vignette NaN", [](FilmParams& f) { f.vignette_strength = std::numeric_limits<float>::quiet_NaN(); }},
        {"grain -3", [](FilmParams& f) { f.grain_amount = -3; }},
    };
    const uint32_t width = 67, height = 9;
    const Bytes image = noise_image(width, height, 5);
    for (const char* base : {"M-Gold", "M-Vivid", "M-Sepia", "M-Leak"}) {
        for (const Case& c : cases) {
            FilmParams look = film_params_for(base).value();
            c.edit(look);
            Bytes scalar = image, vector = image;
            grade_image_with_family(scalar, width, height, look, KernelFamily::scalar);
            grade_image_with_family(vector, width, height, look, GetParam());
            EXPECT_EQ(vector, scalar) << base << " " << c.what;
        }
    }
    FilmParams grain = film_params_for("M-Gold").value();
    grain.grain_amount = 300;
    const GradeParams p = make_grade_params(grain, width, height, build_tone_curves(grain));
    // Compared by address: for grain 300 the choice must return the scalar table itself, not a
    // vector table that happens to agree.
    EXPECT_EQ(&choose_grade_row_family(GetParam(), p, grade_features(grain)), &SCALAR_GRADE_ROWS);
}

TEST_P(VectorGradeRows, WholeImagesOfEveryLookMatchScalar) {
    SKIP_UNLESS_RUNS(GetParam());
    // The shapes include one with several rows, a single-pixel column, and a 64-pixel row three
    // rows high.
    for (auto [width, height] : {std::pair{211u, 37u}, std::pair{1u, 5u}, std::pair{64u, 3u}}) {
        const Bytes image = noise_image(width, height, width * 31 + height);
        for (std::size_t i = 0; i + 1 < LOOK_COUNT; ++i) {
            const FilmParams look = film_params_for(FILTER_NAMES[i]).value();
            const GradeParams p = make_grade_params(look, width, height, build_tone_curves(look));
            // Every table look except the last must lie within the vector ranges and be given this
            // family's own table.
            EXPECT_EQ(&choose_grade_row_family(GetParam(), p, grade_features(look)), vector_grade_row_family(GetParam()))
                << FILTER_NAMES[i] << " should run vectorised";
            Bytes scalar = image, vector = image;
            grade_image_with_family(scalar, width, height, look, KernelFamily::scalar);
            grade_image_with_family(vector, width, height, look, GetParam());
            EXPECT_EQ(vector, scalar) << FILTER_NAMES[i] << " " << width << "x" << height;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Families, VectorGradeRows, ::testing::ValuesIn(VECTOR_FAMILIES),
                         [](const auto& info) { return std::string(kernel_family_name(info.param)) == "avx2"
                                                           ? std::string("avx2") : std::string("avx512"); });

}  // namespace
}  // namespace morvelan
