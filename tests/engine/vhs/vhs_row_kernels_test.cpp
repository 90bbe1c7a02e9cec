// The vector VHS row kernels against the scalar definition, row by row and through the pass.
#include "engine/vhs/vhs_row_kernels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/vhs/vhs_look.h"
#include "engine/vhs/vhs_setup.h"
#include "support/noise_image.h"
#include "platform/cpu_features.h"
#include "platform/internal_failure.h"
#include "platform/worker_pool.h"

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
        std::vector<uint8_t> scratch(vhs_row_scratch_bytes(GetParam(), width));
        for (const RowCase& c : cases) {
            const VhsParams params{c.bands,   c.tear_start_row,   c.tear_shift,       width,
                                   c.offset,  curves.vhs_curve_r, curves.vhs_curve_g, curves.vhs_curve_b};
            for (uint64_t y : {0u, 2u, 3u, 5u, 7u}) {
                std::vector<uint8_t> expected = source, actual = source;
                scanline_glitch_row(params, y, expected);
                kernel(params, y, actual, scratch);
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
    std::vector<uint8_t> scratch(vhs_row_scratch_bytes(GetParam(), width));
    scanline_glitch_row(params, 2, expected);
    kernel(params, 2, actual, scratch);
    EXPECT_EQ(actual, expected);
    // A row too short for its width fails the same way.
    const auto failure_text = [&](VhsRowFn row_fn) {
        std::vector<uint8_t> short_row(8, 50), row_copy(8);
        try {
            row_fn(params, 0, short_row, row_copy);
        } catch (const InternalFailure& failure) {
            return failure.text();
        }
        return std::string("no failure");
    };
    EXPECT_EQ(failure_text(kernel), failure_text(scanline_glitch_row));
    EXPECT_EQ(failure_text(kernel), "sample byte 9 lies outside the row of 8 bytes");
}

// Wide rows through the whole pass, each family with the scratch it takes
// per thread before the pass, on a pool of several threads: the bytes of the
// definition, row by row, with the look's own set-up. 9001 columns are no
// whole number of lane blocks.
TEST(VhsWideRows, PassOfEveryFamilyGivesTheDefinitionsBytes) {
    const uint32_t width = 9001, height = 24;
    const std::vector<uint8_t> source = noise_image(width, height, 41);
    const VhsLookSetup setup(width, height);
    const VhsParams params = setup.params();
    std::vector<uint8_t> expected = source;
    const uint64_t row_length = uint64_t{width} * 3;
    for (uint32_t y = 0; y < height; ++y)
        scanline_glitch_row(params, y, std::span<uint8_t>(expected).subspan(y * row_length, row_length));

    const unsigned original_threads = worker_thread_count();
    reset_worker_pool(4, SPLIT_EVERY_PASS);
    for (KernelFamily family : {KernelFamily::scalar, KernelFamily::avx2, KernelFamily::avx512}) {
        if (best_kernel_family() < family) continue;
        EXPECT_GT(vhs_row_scratch_bytes(family, width), 0u);
        std::vector<uint8_t> actual = source;
        apply_vhs_look_with_family(actual, width, height, family);
        EXPECT_EQ(actual, expected) << kernel_family_name(family);
        EXPECT_GT(take_most_threads_in_a_pass(), 1u) << kernel_family_name(family) << ": the pass ran on one thread";
    }
    reset_worker_pool(original_threads);
}

// A vector kernel keeps its planes in the scratch at every width, never in
// its frame: handed less scratch than its planes, it refuses the row before
// writing any of it.
TEST_P(VhsRowKernel, RowWithoutItsScratchIsRefused) {
    const VhsCurves curves = build_vhs_curves();
    const std::vector<VhsBand> bands;
    const int32_t tear_start = 1000, tear_shift = 0, offset = 2;
    for (uint32_t width : {1u, 640u, 8192u, 8193u}) {
        SCOPED_TRACE(width);
        const VhsParams params{bands, tear_start, tear_shift, width, offset,
                               curves.vhs_curve_r, curves.vhs_curve_g, curves.vhs_curve_b};
        std::vector<uint8_t> row = noise_image(width, 1, 5);
        const std::vector<uint8_t> before = row;
        ASSERT_GE(vhs_row_scratch_bytes(GetParam(), width), 5u * width);
        std::vector<uint8_t> scratch(vhs_row_scratch_bytes(GetParam(), width) - 1);
        std::string text = "no failure";
        try {
            vhs_row_kernel(GetParam())(params, 0, row, scratch);
        } catch (const InternalFailure& failure) {
            text = failure.text();
        }
        EXPECT_EQ(text, "VHS row scratch shorter than its planes");
        EXPECT_EQ(row, before);
    }
}

INSTANTIATE_TEST_SUITE_P(Families, VhsRowKernel, testing::Values(KernelFamily::avx2, KernelFamily::avx512),
                         [](const testing::TestParamInfo<KernelFamily>& info) {
                             return info.param == KernelFamily::avx2 ? std::string("avx2") : std::string("avx512");
                         });

}  // namespace
}  // namespace morvelan
