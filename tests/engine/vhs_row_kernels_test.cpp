#include "engine/vhs_row_kernels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/vhs_look.h"
#include "engine/vhs_setup.h"
#include "support/noise_image.h"
#include "platform/cpu_features.h"
#include "platform/internal_failure.h"

namespace morvelan {
namespace {

class VhsRowKernel : public testing::TestWithParam<KernelFamily> {
protected:
    void SetUp() override {
        if (best_kernel_family() < GetParam())
            GTEST_SKIP() << "this processor lacks the " << kernel_family_name(GetParam()) << " kernels";
    }
};

struct RowCase {
    std::vector<VhsBand> bands;
    int32_t tear_start_row, tear_shift, offset;
};

// Every vector kernel gives the bytes of the definition for every width
// (so every tail of every block), shift (none, small, wider than the row,
// both signs), chroma offset (also wider than the row), band, scanline and
// tear-zone row; offsets 0 and below, which the look never makes, still
// clamp as in the definition.
TEST_P(VhsRowKernel, SameBytesAsTheDefinition) {
    const VhsRowFn kernel = vhs_row_kernel(GetParam());
    const VhsCurves curves = build_vhs_curves();
    const RowCase cases[] = {
        {{}, 1000, 0, 2},
        {{{0, 8, 5}}, 1000, 0, 2},
        {{{0, 8, -4}}, 1000, 0, 3},
        {{{2, 4, 1}, {0, 8, -9}}, 6, 41, 2},
        {{{0, 8, 300}}, 4, 0, 7},
        {{{0, 8, -1000}}, 0, 263, 200},
        {{}, 0, 1, 2},
        {{}, 1000, 0, 0},
        {{{0, 8, 3}}, 1000, 0, -5},
    };
    std::vector<uint32_t> widths;
    for (uint32_t w = 1; w <= 130; ++w) widths.push_back(w);
    widths.insert(widths.end(), {640, 8191, 8192, 8193, 10007});
    for (uint32_t width : widths) {
        const std::vector<uint8_t> source = noise_image(width, 1, width * 7919u + 3);
        for (const RowCase& c : cases) {
            const VhsParams params{c.bands,   c.tear_start_row,   c.tear_shift,       width,
                                   c.offset,  curves.vhs_curve_r, curves.vhs_curve_g, curves.vhs_curve_b};
            for (uint64_t y : {0u, 2u, 3u, 5u, 7u}) {
                std::vector<uint8_t> expected = source, actual = source;
                scanline_glitch_row(params, y, expected);
                kernel(params, y, actual);
                ASSERT_EQ(actual, expected) << "width " << width << " row " << y << " tear "
                                            << c.tear_start_row << " offset " << c.offset;
            }
        }
    }
}

TEST_P(VhsRowKernel, ShortAndLongRowsAsTheDefinition) {
    const VhsRowFn kernel = vhs_row_kernel(GetParam());
    const VhsCurves curves = build_vhs_curves();
    const std::vector<VhsBand> bands;
    const int32_t tear_start = 1000, tear_shift = 0, offset = 2;
    uint32_t width = 5;
    const VhsParams params{bands, tear_start, tear_shift, width, offset,
                           curves.vhs_curve_r, curves.vhs_curve_g, curves.vhs_curve_b};
    // Bytes behind the last pixel are kept.
    std::vector<uint8_t> expected = noise_image(6, 1, 11), actual = expected;
    scanline_glitch_row(params, 2, expected);
    kernel(params, 2, actual);
    EXPECT_EQ(actual, expected);
    // A row too short for its width fails the same way.
    const auto failure_text = [&](VhsRowFn row_fn) {
        std::vector<uint8_t> short_row(8, 50);
        try {
            row_fn(params, 0, short_row);
        } catch (const InternalFailure& failure) {
            return failure.text();
        }
        return std::string("no failure");
    };
    EXPECT_EQ(failure_text(kernel), failure_text(scanline_glitch_row));
    EXPECT_EQ(failure_text(kernel), "sample byte 9 lies outside the row of 8 bytes");
}

INSTANTIATE_TEST_SUITE_P(Families, VhsRowKernel, testing::Values(KernelFamily::avx2, KernelFamily::avx512),
                         [](const testing::TestParamInfo<KernelFamily>& info) {
                             return info.param == KernelFamily::avx2 ? std::string("avx2") : std::string("avx512");
                         });

}  // namespace
}  // namespace morvelan
