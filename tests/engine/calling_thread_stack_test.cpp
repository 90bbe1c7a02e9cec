// The calling thread's stack: what a render takes of it below the entrance,
// for every look and kernel family, inline and split passes, the widest VHS
// rows, the first pass that makes the pool and the width-0 failure.
//
// The caller's thread may be one of Python's smallest (32 KiB, of which a
// C call has about 27 KiB left) and must keep room for a signal frame of up
// to 12 KiB, so no path may go deeper than CALLER_STACK_BUDGET.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/look.h"
#include "engine/looks/look_table.h"
#include "engine/vhs/vhs_look.h"
#include "platform/internal_failure.h"
#include "platform/worker_pool.h"
#include "support/noise_image.h"

namespace morvelan {
namespace {

constexpr std::size_t CALLER_STACK_BUDGET = 12 * 1024;
// The painted thread's stack: far more than any path needs, so that a path
// over the budget is measured rather than crashing.
constexpr std::size_t PAINTED_STACK_BYTES = 1024 * 1024;
constexpr uint64_t PAINT = 0x5AA5C33CF00F9669u;

struct PaintedRun {
    const std::function<void()>* body;
    uintptr_t entry = 0;
    std::exception_ptr error;
};

// The frame below which the body's stack use is counted.
[[gnu::noinline]] void run_from_entry(PaintedRun& run) {
    run.entry = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    try {
        (*run.body)();
    } catch (...) {
        run.error = std::current_exception();
    }
}

// Runs `body` on a new thread whose whole stack was painted before it
// started; returns how far below its entry frame the stack was written.
// What the body throws is rethrown here. The body runs once before, on this
// thread: the interpreter loads the module and the C++ runtime with every
// symbol bound (RTLD_NOW), while this test binds them on their first call,
// which saves the whole vector register state on the stack.
std::size_t stack_depth_of(const std::function<void()>& body) {
    body();
    void* memory = mmap(nullptr, PAINTED_STACK_BYTES, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (memory == MAP_FAILED) throw std::bad_alloc();
    auto* words = static_cast<uint64_t*>(memory);
    const std::size_t word_count = PAINTED_STACK_BYTES / sizeof(uint64_t);
    for (std::size_t i = 0; i < word_count; ++i) words[i] = PAINT;

    PaintedRun run{&body, 0, nullptr};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstack(&attributes, memory, PAINTED_STACK_BYTES);
    pthread_t thread;
    const int started = pthread_create(
        &thread, &attributes,
        [](void* start) -> void* {
            run_from_entry(*static_cast<PaintedRun*>(start));
            return nullptr;
        },
        &run);
    pthread_attr_destroy(&attributes);
    if (started != 0) {
        munmap(memory, PAINTED_STACK_BYTES);
        throw std::runtime_error("could not start the painted thread");
    }
    pthread_join(thread, nullptr);

    std::size_t untouched = 0;
    while (untouched < word_count && words[untouched] == PAINT) ++untouched;
    const uintptr_t deepest = reinterpret_cast<uintptr_t>(words + untouched);
    munmap(memory, PAINTED_STACK_BYTES);
    if (run.error) std::rethrow_exception(run.error);
    return run.entry > deepest ? run.entry - deepest : 0;
}

class CallingThreadStack : public testing::Test {
protected:
    void SetUp() override {
#ifdef MORVELAN_SANITIZED
        GTEST_SKIP() << "sanitizers add to every frame; the budget is for the plain build";
#endif
        original_threads_ = worker_thread_count();
    }
    void TearDown() override {
        if (original_threads_ != 0) reset_worker_pool(original_threads_);
    }

    // Every look of every family the processor runs at `width` x `height`.
    void expect_every_look_within_budget(uint32_t width, uint32_t height, bool split) {
        const std::vector<uint8_t> source = noise_image(width, height, width + height);
        for (KernelFamily family : {KernelFamily::scalar, KernelFamily::avx2, KernelFamily::avx512}) {
            if (best_kernel_family() < family) continue;
            for (std::string_view name : FILTER_NAMES) {
                const ResolvedLook look = resolve_look(name).value();
                std::vector<uint8_t> pixels = source;
                const std::size_t depth = stack_depth_of([&] {
                    if (std::holds_alternative<VhsLook>(look)) {
                        apply_vhs_look_with_family(pixels, width, height, family);
                    } else {
                        apply_table_look_with_family(pixels, width, height, std::get<FilmParams>(look),
                                                     family);
                    }
                });
                EXPECT_LE(depth, CALLER_STACK_BUDGET)
                    << name << " at " << width << "x" << height << ", " << kernel_family_name(family);
                const unsigned threads = take_most_threads_in_a_pass();
                if (split) {
                    EXPECT_GT(threads, 1u) << name << ": the pass ran on the calling thread alone";
                } else {
                    EXPECT_EQ(threads, 1u) << name << ": the pass was split";
                }
            }
        }
    }

private:
    unsigned original_threads_ = 0;
};

TEST_F(CallingThreadStack, PassesThatRunInlineStayWithinTheBudget) {
    reset_worker_pool(8);  // 100x100 is below the size the pool splits
    expect_every_look_within_budget(100, 100, false);
}

TEST_F(CallingThreadStack, SplitPassesStayWithinTheBudget) {
    // The calling thread runs the first block of every split pass itself.
    reset_worker_pool(8, SPLIT_EVERY_PASS);
    expect_every_look_within_budget(301, 203, true);
}

TEST_F(CallingThreadStack, WidestVhsRowsStayWithinTheBudget) {
    const ResolvedLook vhs = resolve_look("VHS").value();
    for (const PoolTestSettings settings : {PoolTestSettings{}, SPLIT_EVERY_PASS}) {
        reset_worker_pool(8, settings);
        for (const uint32_t width : {8191u, 8192u, 8193u, 40000u}) {
            const uint32_t height = 4;
            std::vector<uint8_t> pixels = noise_image(width, height, width);
            for (KernelFamily family : {KernelFamily::scalar, KernelFamily::avx2, KernelFamily::avx512}) {
                if (best_kernel_family() < family) continue;
                const std::size_t depth =
                    stack_depth_of([&] { apply_vhs_look_with_family(pixels, width, height, family); });
                EXPECT_LE(depth, CALLER_STACK_BUDGET) << width << " columns, " << kernel_family_name(family);
            }
            const bool split =
                settings.share_every_pass || uint64_t{width} * height * 3 >= DEFAULT_INLINE_BYTES;
            EXPECT_EQ(take_most_threads_in_a_pass() > 1, split) << width;
        }
    }
}

// The first pass of a process makes the pool on the calling thread:
// attributes, the C library's stack figure and every worker's start.
TEST_F(CallingThreadStack, MakingThePoolStaysWithinTheBudget) {
    const std::size_t depth = stack_depth_of([] {
        reset_worker_pool(16);
        std::vector<uint8_t> pixels = noise_image(400, 400, 3);
        apply_look(pixels, 400, 400, resolve_look("M-Gold").value());
    });
    EXPECT_LE(depth, CALLER_STACK_BUDGET);
    EXPECT_EQ(worker_thread_count(), 16u);
}

// Width 0: the report on standard error, with and without a backtrace, and
// the exception's unwinding, on the caller's thread.
TEST_F(CallingThreadStack, WidthZeroFailureStaysWithinTheBudget) {
    for (const bool backtrace : {false, true}) {
        if (backtrace) setenv("MORVELAN_FILTER_BACKTRACE", "1", 1);
        for (const char* name : {"M-Gold", "M-Halation", "VHS"}) {
            std::vector<uint8_t> empty;
            std::string text = "no failure";
            testing::internal::CaptureStderr();
            const std::size_t depth = stack_depth_of([&] {
                try {
                    apply_look(empty, 0, 3, resolve_look(name).value());
                } catch (const InternalFailure& failure) {
                    text = failure.text();
                }
            });
            const std::string report = testing::internal::GetCapturedStderr();
            EXPECT_EQ(text, "chunk_size must not be zero") << name;
            EXPECT_NE(report.find("chunk_size must not be zero"), std::string::npos) << report;
            EXPECT_EQ(report.find("stack backtrace:") != std::string::npos, backtrace) << report;
            EXPECT_LE(depth, CALLER_STACK_BUDGET) << name << (backtrace ? " with a backtrace" : "");
        }
        unsetenv("MORVELAN_FILTER_BACKTRACE");
    }
}

}  // namespace
}  // namespace morvelan
