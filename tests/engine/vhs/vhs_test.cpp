// The VHS look: its set-up, the scalar row definition and whole images against worked values.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/common/pixel_math.h"
#include "engine/vhs/vhs_look.h"
#include "engine/vhs/vhs_row.h"
#include "engine/vhs/vhs_setup.h"
#include "platform/internal_failure.h"
#include "platform/worker_pool.h"

namespace morvelan {
namespace {

using Pixel = std::array<uint8_t, 3>;

// Flattens whole pixels into interleaved RGB bytes in order, so cases can be written pixel by
// pixel and compared with the byte buffers the look rewrites; for example {{1,2,3},{4,5,6}} gives
// 1,2,3,4,5,6.
std::vector<uint8_t> pixels_to_bytes(const std::vector<Pixel>& pixels) {
    std::vector<uint8_t> bytes;
    for (const Pixel& p : pixels) bytes.insert(bytes.end(), p.begin(), p.end());
    return bytes;
}

// A row call with hand-made set-up values and the real tape curves.
struct RowFixture {
    // Each fixture builds the real tape curves once, and every params() call hands those same
    // curves to the row.
    VhsCurves curves = build_vhs_curves();
    std::vector<VhsBand> bands;
    // Row 1000 lies below every row these tests run, so they stay out of the tear zone unless a
    // test lowers this.
    int32_t tear_start_row = 1000;
    int32_t tear_shift = 0;
    uint32_t width = 0;
    // 2 is what chroma_offset gives for every width under 900, the widths these row tests use.
    int32_t offset = 2;

    VhsParams params() const {
        return VhsParams{bands,  tear_start_row,     tear_shift,         width,
                         offset, curves.vhs_curve_r, curves.vhs_curve_g, curves.vhs_curve_b};
    }
    // The row is taken by value, so a caller can run the same input again, as the width-one test
    // does for each shift. This uses the form without a caller's row copy.
    std::vector<uint8_t> run(uint64_t y, std::vector<uint8_t> row) const {
        scanline_glitch_row(params(), y, row);
        return row;
    }
};

// Runs the action and returns the text of the InternalFailure it throws, or "no failure" if it
// returns normally. Any other exception passes through and fails the test.
std::string failure_text(auto&& action) {
    try {
        action();
    } catch (const InternalFailure& failure) {
        return failure.text();
    }
    return "no failure";
}

// Inputs 0 and 1 both map to 20, so black is lifted to a floor. Red reaches 255 at 243, while
// green tops out at 226 even at 255.
TEST(VhsCurves, EntriesAtQuotedIndexes) {
    const VhsCurves curves = build_vhs_curves();
    struct Case {
        int v;
        uint8_t r, g, b;
    };
    const Case cases[] = {{0, 20, 20, 20},     {1, 20, 20, 20},     {2, 21, 21, 21},
                          {64, 81, 71, 79},    {128, 143, 123, 138}, {192, 205, 175, 197},
                          {243, 255, 216, 244}, {250, 255, 222, 251}, {255, 255, 226, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(curves.vhs_curve_r[c.v], c.r);
        EXPECT_EQ(curves.vhs_curve_g[c.v], c.g);
        EXPECT_EQ(curves.vhs_curve_b[c.v], c.b);
    }
}

TEST(VhsCurves, ProductsRoundedInOrderAndShapes) {
    const VhsCurves curves = build_vhs_curves();
    // Folding 1.05 * 0.88 into one factor would give 250 here.
    EXPECT_EQ(curves.vhs_curve_b[250], 251);
    // Together with red[243] == 255 in the table above, this puts red's first saturated entry
    // exactly at 243.
    EXPECT_LT(curves.vhs_curve_r[242], 255);
    EXPECT_LT(curves.vhs_curve_b[254], 255);
    // Every curve must be non-decreasing across all 256 inputs.
    for (const ByteCurve* curve : {&curves.vhs_curve_r, &curves.vhs_curve_g, &curves.vhs_curve_b}) {
        for (int v = 1; v < 256; ++v) EXPECT_LE((*curve)[v - 1], (*curve)[v]);
    }
}

// Each case below 2^31 equals width / 300 rounded down, with 2 as the least; for example 1920 /
// 300 = 6.4 gives 6, and 899 gives 2. Width 0 and every width from 2^31 up give 2.
TEST(VhsSetup, ChromaOffset) {
    const struct {
        uint32_t width;
        int32_t offset;
    } cases[] = {{0, 2},   {1, 2},         {899, 2},          {900, 3},      {1280, 4},
                 {1920, 6}, {2147483647u, 7158278}, {2147483648u, 2}, {2147483649u, 2},
                 {4294967295u, 2}};
    for (const auto& c : cases) EXPECT_EQ(chroma_offset(c.width), c.offset) << c.width;
}

// The four bands and the tear zone expected for one image size.
struct SizeCase {
    uint32_t width, height;
    std::array<VhsBand, 4> bands;
    int32_t tear_start_row, tear_shift;
};

// The tear zone is drawn from draw.state, the generator state left after the bands are drawn, so
// its values depend on the band draw coming first. Each tear shift lies in [width/40, width/12);
// for 640 that range is [16, 53), and 41 falls inside it.
TEST(VhsSetup, BandsAndTearZoneForCommonSizes) {
    const SizeCase cases[] = {
        {640, 480, {{{355, 360, 5}, {46, 52, 9}, {330, 334, 9}, {334, 338, 7}}}, 474, 41},
        {1920, 1080, {{{455, 460, 17}, {174, 185, 5}, {570, 584, 17}, {686, 690, 21}}}, 1067, 63},
        {1280, 720, {{{700, 705, 11}, {424, 429, 12}, {656, 667, 4}, {694, 698, 13}}}, 711, 57},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const VhsBandDraw draw = build_vhs_bands(c.width, c.height);
        ASSERT_EQ(draw.vhs_bands.size(), 4u);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(draw.vhs_bands[i].start_row, c.bands[i].start_row) << i;
            EXPECT_EQ(draw.vhs_bands[i].end_row, c.bands[i].end_row) << i;
            EXPECT_EQ(draw.vhs_bands[i].shift, c.bands[i].shift) << i;
        }
        const TearZone tear = compute_tear_zone(c.width, c.height, draw.state);
        EXPECT_EQ(tear.tear_start_row, c.tear_start_row);
        EXPECT_EQ(tear.tear_shift, c.tear_shift);
    }
}

// For heights 0 to 3, every width gives four bands over rows 0 to 3 with shifts alternating -4 and
// +4. The tear start is height - 2, so it is -2 for an empty image.
TEST(VhsSetup, TinyHeightsPutEveryRowInTheFirstBand) {
    const VhsBand expected[4] = {{0, 3, -4}, {0, 3, 4}, {0, 3, -4}, {0, 3, 4}};
    for (uint32_t width : {0u, 1u, 11u, 100u, 359u}) {
        for (uint32_t height = 0; height <= 3; ++height) {
            SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
            const VhsBandDraw draw = build_vhs_bands(width, height);
            ASSERT_EQ(draw.vhs_bands.size(), 4u);
            for (int i = 0; i < 4; ++i) {
                EXPECT_EQ(draw.vhs_bands[i].start_row, expected[i].start_row);
                EXPECT_EQ(draw.vhs_bands[i].end_row, expected[i].end_row);
                EXPECT_EQ(draw.vhs_bands[i].shift, expected[i].shift);
            }
            const TearZone tear = compute_tear_zone(width, height, draw.state);
            EXPECT_EQ(tear.tear_start_row, static_cast<int32_t>(height) - 2);
        }
    }
}

// Width 12 gives the range [12/40, 12/12) = [0, 1), so its shift is still 0.
TEST(VhsSetup, NarrowImagesHaveNoTearShift) {
    for (uint32_t width = 0; width < 12; ++width) {
        const VhsBandDraw draw = build_vhs_bands(width, 480);
        EXPECT_EQ(compute_tear_zone(width, 480, draw.state).tear_shift, 0) << width;
    }
    // From 12 on a draw is made, and it stays within lo .. hi - 1.
    for (uint32_t width : {12u, 24u, 479u, 4000u}) {
        const TearZone tear = compute_tear_zone(width, 480, build_vhs_bands(width, 480).state);
        EXPECT_GE(tear.tear_shift, static_cast<int32_t>(width / 40)) << width;
        EXPECT_LT(tear.tear_shift, static_cast<int32_t>(width / 12)) << width;
    }
}

// Below height 160 the start is height - 2. The listed cases equal height - height/80, for example
// 1080 - 13 = 1067. The largest height wraps to a negative int32.
TEST(VhsSetup, TearStartRow) {
    for (uint32_t height = 0; height < 160; ++height) {
        EXPECT_EQ(compute_tear_zone(640, height, 0).tear_start_row, static_cast<int32_t>(height) - 2);
    }
    const struct {
        uint32_t height;
        int32_t start;
    } cases[] = {{160, 158}, {480, 474}, {1080, 1067}, {4294967295u, -53687092}};
    for (const auto& c : cases) EXPECT_EQ(compute_tear_zone(640, c.height, 0).tear_start_row, c.start);
}

// The same grey in each row of the 1x4 image comes out differently from row to row, so each row
// gets its own treatment.
TEST(VhsLook, SmallImagesPixelForPixel) {
    const struct {
        uint32_t width, height;
        std::vector<Pixel> in, out;
    } cases[] = {
        {1, 1, {{0, 0, 0}}, {{33, 33, 33}}},
        {1, 1, {{255, 255, 255}}, {{46, 45, 46}}},
        {2, 1, {{255, 0, 0}, {0, 0, 255}}, {{33, 33, 33}, {64, 64, 64}}},
        {1,
         4,
         {{128, 128, 128}, {128, 128, 128}, {128, 128, 128}, {128, 128, 128}},
         {{21, 19, 20}, {21, 19, 20}, {101, 96, 100}, {82, 77, 81}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        std::vector<uint8_t> buffer = pixels_to_bytes(c.in);
        apply_vhs_look(buffer, c.width, c.height);
        EXPECT_EQ(buffer, pixels_to_bytes(c.out));
    }
}

// Channels differ within and across pixels, so a read from a shifted column shows in the output.
const std::vector<Pixel> FIVE_PIXELS = {
    {10, 200, 30}, {60, 90, 250}, {120, 40, 0}, {180, 255, 70}, {240, 5, 140}};

TEST(VhsRow, BandAndTearSelection) {
    // Row 2 is no scanline row, so base and shift show fully in the output.
    const struct {
        const char* name;
        std::vector<VhsBand> bands;
        int32_t tear_start_row, tear_shift;
        std::vector<Pixel> out;
    } cases[] = {
        {"no band",
         {},
         1000,
         0,
         {{128, 149, 85}, {165, 116, 95}, {178, 82, 79}, {213, 200, 212}, {173, 64, 62}}},
        {"inside two bands takes the first",
         {{0, 10, 1}, {0, 10, -2}},
         1000,
         0,
         {{178, 70, 67}, {157, 178, 115}, {163, 113, 92}, {192, 96, 93}, {222, 209, 221}}},
        {"band ends before the row",
         {{0, 2, -2}, {2, 3, 1}},
         1000,
         0,
         {{178, 70, 67}, {157, 178, 115}, {163, 113, 92}, {192, 96, 93}, {222, 209, 221}}},
        {"tear zone inside a band keeps base 140 and takes tear_shift",
         {{0, 10, 3}},
         0,
         1,
         {{122, 68, 67}, {149, 159, 128}, {158, 133, 123}, {161, 113, 112}, {198, 192, 197}}},
    };
    // The second and third cases match. A band ending at row 2 does not cover row 2, while one
    // starting at row 2 does, so start_row is inclusive and end_row exclusive. Both cases leave
    // row 2 with shift 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RowFixture fixture;
        fixture.bands = c.bands;
        fixture.tear_start_row = c.tear_start_row;
        fixture.tear_shift = c.tear_shift;
        fixture.width = 5;
        EXPECT_EQ(fixture.run(2, pixels_to_bytes(FIVE_PIXELS)), pixels_to_bytes(c.out));
    }
}

// Columns clamp to 0 .. width - 1, as ColumnClampDoesNotWrap checks, so with one pixel every shift
// reads column 0.
TEST(VhsRow, WidthOneSamplesItsOnlyPixelWhateverTheShift) {
    RowFixture fixture;
    fixture.width = 1;
    fixture.tear_start_row = 0;
    const std::vector<uint8_t> row = {17, 130, 244};
    const std::vector<uint8_t> unshifted = fixture.run(5, row);
    for (int32_t shift : {-9, -4, 1, 4, 41}) {
        fixture.tear_shift = shift;
        EXPECT_EQ(fixture.run(5, row), unshifted) << shift;
    }
}

// Only width * 3 bytes are rewritten; the two appended bytes 7 and 9 must come through unchanged.
TEST(VhsRow, BytesBehindTheLastPixelAreKept) {
    RowFixture fixture;
    fixture.width = 5;
    std::vector<uint8_t> row = pixels_to_bytes(FIVE_PIXELS);
    const std::vector<uint8_t> plain = fixture.run(2, row);
    row.push_back(7);
    row.push_back(9);
    std::vector<uint8_t> expected = plain;
    expected.push_back(7);
    expected.push_back(9);
    EXPECT_EQ(fixture.run(2, row), expected);
}

TEST(VhsRow, SampleOutsideAShortRowIsAnInternalFailure) {
    // Pixel 1 of a row cut to 8 bytes reads its red sample at column 3.
    RowFixture fixture;
    // Width 4 needs 12 bytes, but the row holds only 8. Column 3 times 3 bytes gives byte 9, which
    // is the byte the message names.
    fixture.width = 4;
    std::vector<uint8_t> row(8, 50);
    EXPECT_EQ(failure_text([&] { fixture.run(0, row); }), "sample byte 9 lies outside the row of 8 bytes");
}

// The largest column, width - 1 taken as int32, goes negative: 2147483648 becomes -2147483648, and
// 4294967294 becomes -2. The clamp then has min > max and throws before any byte is written.
TEST(VhsRow, WidthsAbove2To31AreRefusedByTheColumnClamp) {
    const struct {
        uint32_t width;
        const char* text;
    } cases[] = {{2147483649u, "min > max. min = 0, max = -2147483648"},
                 {4294967295u, "min > max. min = 0, max = -2"}};
    for (const auto& c : cases) {
        RowFixture fixture;
        fixture.width = c.width;
        fixture.offset = chroma_offset(c.width);
        std::vector<uint8_t> row(6, 100);
        const std::vector<uint8_t> before = row;
        EXPECT_EQ(failure_text([&] { scanline_glitch_row(fixture.params(), 0, row); }), c.text);
        EXPECT_EQ(row, before);
    }
}

// The copy a caller hands the row must hold the row; a width above 2^31 is
// refused before the copy is looked at, so such rows need none.
TEST(VhsRow, RowCopyShorterThanItsRowIsRefused) {
    // Width 2 needs a 6-byte copy, so the 5-byte one is refused and the row is left untouched.
    RowFixture fixture;
    fixture.width = 2;
    std::vector<uint8_t> row(6, 100), short_copy(5);
    const std::vector<uint8_t> before = row;
    EXPECT_EQ(failure_text([&] { scanline_glitch_row(fixture.params(), 0, row, short_copy); }),
              "VHS row copy shorter than its row");
    EXPECT_EQ(row, before);
    // With a width above 2^31, even an empty copy gets the clamp's message, so the clamp check
    // runs before the copy's length is checked.
    fixture.width = 2147483649u;
    fixture.offset = chroma_offset(fixture.width);
    EXPECT_EQ(failure_text([&] { scanline_glitch_row(fixture.params(), 0, row, {}); }),
              "min > max. min = 0, max = -2147483648");
    EXPECT_EQ(row, before);
}

// The column is int64, so a sum past INT32_MAX clamps to max_column instead of wrapping.
// 2147483646 + 7158278 gives 2147483646, and -6 gives 0.
TEST(VhsRow, ColumnClampDoesNotWrap) {
    const struct {
        int64_t column;
        int32_t max_column, clamped;
    } cases[] = {{-6, 9, 0},          {0, 9, 0},   {4, 9, 4}, {9, 9, 9}, {15, 9, 9}, {0, 0, 0},
                 // The red column of the last pixel of a 2^31 - 1 wide row.
                 {2147483646ll + 7158278, 2147483646, 2147483646}};
    for (const auto& c : cases) EXPECT_EQ(clamp_column(c.column, c.max_column), c.clamped) << c.column;
}

TEST(VhsLook, EmptyImages) {
    std::vector<uint8_t> empty;
    apply_vhs_look(empty, 640, 0);
    EXPECT_TRUE(empty.empty());

    // Width 0 is refused even when the buffer is empty, while height 0 with width 640 passes
    // without error.
    EXPECT_EQ(failure_text([&] { apply_vhs_look(empty, 0, 480); }), "chunk_size must not be zero");
    // Even bytes that a zero width leaves unaccounted for are not touched.
    std::vector<uint8_t> stray = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(failure_text([&] { apply_vhs_look(stray, 0, 2); }), "chunk_size must not be zero");
    EXPECT_EQ(stray, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
}

// The same LCG noise as noise_image, with the seed fixed at 12345; each byte is the top 8 bits of
// one step.
std::vector<uint8_t> noisy_image(uint32_t width, uint32_t height) {
    std::vector<uint8_t> image(uint64_t{width} * height * 3);
    uint32_t state = 12345;
    for (uint8_t& byte : image) {
        state = lcg_next(state);
        byte = static_cast<uint8_t>(state >> 24);
    }
    return image;
}

// One chosen pixel in each kind of row. Its bytes start at (y * width + x) * 3; for (46, 8) that
// is (29440 + 8) * 3 = 88344.
TEST(VhsLook, NoisyFrameAtBandTearAndEdgePixels) {
    const uint32_t width = 640, height = 480;
    std::vector<uint8_t> image = noisy_image(width, height);
    apply_vhs_look(image, width, height);
    const struct {
        uint32_t y, x;
        Pixel out;
    } cases[] = {
        {0, 0, {16, 8, 17}},        // scanline row
        {2, 639, {137, 80, 145}},   // plain row, right edge
        {46, 0, {193, 149, 110}},   // band +9 wrapping from the right edge
        {46, 8, {81, 114, 144}},    // same band, last wrapped pixel
        {337, 3, {26, 39, 36}},     // band +7, scanline
        {355, 639, {77, 74, 102}},  // band +5, right edge
        {200, 320, {42, 29, 41}},   // plain scanline row
        {474, 0, {100, 81, 80}},    // first tear row
        {479, 40, {88, 107, 86}},   // last row, tear shift 41
        {479, 639, {111, 101, 120}},
    };
    for (const auto& c : cases) {
        const uint64_t at = (uint64_t{c.y} * width + c.x) * 3;
        EXPECT_EQ((Pixel{image[at], image[at + 1], image[at + 2]}), c.out) << c.y << "," << c.x;
    }
}

// 1, 2, 7 and 16 threads must give identical bytes that differ from the input. The pool is set
// back to its original count after the loop, since the EXPECT checks do not stop the test.
TEST(VhsLook, SameBytesWhateverTheThreadCount) {
    const uint32_t width = 333, height = 217;
    const std::vector<uint8_t> input = noisy_image(width, height);
    const unsigned original_threads = worker_thread_count();
    std::vector<std::vector<uint8_t>> results;
    for (unsigned threads : {1u, 2u, 7u, 16u}) {
        reset_worker_pool(threads, SPLIT_EVERY_PASS);
        std::vector<uint8_t> image = input;
        apply_vhs_look(image, width, height);
        // Confirms that the pass really was split over more than one thread exactly when more than
        // one thread was asked for.
        EXPECT_EQ(take_most_threads_in_a_pass() > 1, threads > 1) << threads;
        results.push_back(image);
    }
    reset_worker_pool(original_threads);
    for (size_t i = 1; i < results.size(); ++i) EXPECT_EQ(results[i], results[0]) << i;
    EXPECT_NE(results[0], input);
}

}  // namespace
}  // namespace morvelan
