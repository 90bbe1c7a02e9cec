// The worker pool: row splitting, pairs, failures, thread counts, refused
// thread starts, resets during a pass and forked children.
#include "platform/worker_pool.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <mutex>
#include <numeric>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/look.h"
#include "support/noise_image.h"
#include "platform/internal_failure.h"
#include "platform/worker_stack.h"

namespace morvelan {
namespace {

struct Visit {
    uint64_t index;
    std::size_t offset;
    std::size_t size;
};

// Runs one pass and returns every row as it was visited, sorted by index.
std::vector<Visit> visits_of(std::vector<uint8_t>& buffer, uint64_t row_length) {
    std::mutex mutex;
    std::vector<Visit> visits;
    parallel_for_each_row(buffer, row_length, [&](uint64_t index, std::span<uint8_t> row) {
        for (auto& byte : row) ++byte;
        std::lock_guard<std::mutex> lock(mutex);
        visits.push_back({index, static_cast<std::size_t>(row.data() - buffer.data()), row.size()});
    });
    std::sort(visits.begin(), visits.end(), [](auto& a, auto& b) { return a.index < b.index; });
    return visits;
}

class WorkerPoolThreads : public ::testing::TestWithParam<unsigned> {
protected:
    void SetUp() override { reset_worker_pool(GetParam()); }
};

TEST_P(WorkerPoolThreads, SplitsIntoOrderedDisjointRowsEachVisitedOnce) {
    struct Case {
        std::size_t length;
        uint64_t row_length;
    };
    // Small cases run inline, large ones spread over the threads.
    for (const Case c : {Case{0, 5}, Case{10, 5}, Case{11, 5}, Case{3, 10}, Case{1, 1},
                         Case{6000 * 3 * 97 + 7, 6000 * 3}, Case{1 << 20, 3}}) {
        SCOPED_TRACE(std::to_string(c.length) + " / " + std::to_string(c.row_length));
        std::vector<uint8_t> buffer(c.length, 0);
        const auto visits = visits_of(buffer, c.row_length);
        const uint64_t expected_rows = (c.length + c.row_length - 1) / c.row_length;
        ASSERT_EQ(visits.size(), expected_rows);
        for (uint64_t i = 0; i < visits.size(); ++i) {
            EXPECT_EQ(visits[i].index, i);
            EXPECT_EQ(visits[i].offset, i * c.row_length);
            EXPECT_EQ(visits[i].size, std::min<uint64_t>(c.row_length, c.length - i * c.row_length));
        }
        // Every byte was rewritten exactly once: rows are disjoint and cover the buffer.
        EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == 1; }));
    }
}

TEST_P(WorkerPoolThreads, PairsRowsInStep) {
    const uint64_t row_length = 1500;
    const std::size_t rows = 1001;
    std::vector<uint16_t> src(row_length * rows);
    std::iota(src.begin(), src.end(), 0);
    std::vector<uint16_t> dst(src.size(), 0);
    std::atomic<uint64_t> calls{0};
    parallel_for_each_row_pair(dst, src, row_length,
                               [&](std::span<uint16_t> d, std::span<const uint16_t> s) {
                                   ASSERT_EQ(d.size(), s.size());
                                   ASSERT_EQ(d.data() - dst.data(), s.data() - src.data());
                                   for (std::size_t i = 0; i < d.size(); ++i) d[i] = s[i] + 1;
                                   ++calls;
                               });
    EXPECT_EQ(calls.load(), rows);
    for (std::size_t i = 0; i < dst.size(); ++i) ASSERT_EQ(dst[i], static_cast<uint16_t>(src[i] + 1));
}

TEST_P(WorkerPoolThreads, RefusesZeroRowLengthBeforeAnyRow) {
    std::vector<uint8_t> buffer(64, 7);
    bool called = false;
    try {
        parallel_for_each_row(buffer, 0, [&](uint64_t, std::span<uint8_t>) { called = true; });
        FAIL() << "a row length of 0 was accepted";
    } catch (const InternalFailure& failure) {
        EXPECT_EQ(failure.text(), "chunk_size must not be zero");
    }
    std::vector<uint16_t> map(8), source(8);
    EXPECT_THROW(parallel_for_each_row_pair(map, source, 0, [&](auto, auto) { called = true; }),
                 InternalFailure);
    // An empty buffer is refused too: the row length is checked first.
    std::vector<uint8_t> empty;
    EXPECT_THROW(parallel_for_each_row(empty, 0, [&](uint64_t, std::span<uint8_t>) { called = true; }),
                 InternalFailure);
    EXPECT_FALSE(called);
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == 7; }));
}

TEST_P(WorkerPoolThreads, RowFailureReachesCallerOnceAndKeepsFinishedRows) {
    const uint64_t row_length = 4096;
    const uint64_t rows = 512;
    const uint64_t failing_row = 300;
    std::vector<uint8_t> buffer(row_length * rows, 0);
    testing::internal::CaptureStderr();
    try {
        parallel_for_each_row(buffer, row_length, [&](uint64_t index, std::span<uint8_t> row) {
            MF_CHECK(index != failing_row, "row " + std::to_string(index) + " refused");
            std::fill(row.begin(), row.end(), 1);
        });
        FAIL() << "the failure did not reach the caller";
    } catch (const InternalFailure& failure) {
        EXPECT_EQ(failure.text(), "row 300 refused");
    }
    const std::string report = testing::internal::GetCapturedStderr();
    // Reported once, by the failing thread, not again when rethrown.
    EXPECT_EQ(report.find("row 300 refused"), report.rfind("row 300 refused"));
    EXPECT_NE(report.find("worker_pool_test.cpp:"), std::string::npos);
    for (uint64_t r = 0; r < rows; ++r) {
        const auto first = buffer.begin() + static_cast<std::ptrdiff_t>(r * row_length);
        const bool whole = std::all_of(first, first + row_length, [](uint8_t b) { return b == 1; });
        const bool untouched = std::all_of(first, first + row_length, [](uint8_t b) { return b == 0; });
        ASSERT_TRUE(whole || untouched) << "row " << r << " was left half written";
        if (r == failing_row) {
            EXPECT_TRUE(untouched);
        }
    }
    if (GetParam() == 1) {
        // One thread runs the rows in order: nothing after the failure starts.
        for (uint64_t r = failing_row; r < rows; ++r) ASSERT_EQ(buffer[r * row_length], 0) << r;
        for (uint64_t r = 0; r < failing_row; ++r) ASSERT_EQ(buffer[r * row_length], 1) << r;
    }
    // The pool stays usable after a failure.
    std::vector<uint8_t> again(row_length * rows, 0);
    EXPECT_EQ(visits_of(again, row_length).size(), rows);
}

INSTANTIATE_TEST_SUITE_P(ThreadCounts, WorkerPoolThreads, ::testing::Values(1u, 2u, 3u, 8u, 33u));

// Each row records the index of the thread that ran it and is filled from
// its own index, so the bytes show any row run twice, missed or mixed up.
struct IndexedPass {
    std::vector<uint8_t> bytes;
    std::set<unsigned> thread_indexes;
};

IndexedPass indexed_pass(uint64_t rows, uint64_t row_length) {
    IndexedPass pass{std::vector<uint8_t>(rows * row_length, 0), {}};
    std::mutex mutex;
    const auto fill = [&](unsigned thread, uint64_t index, std::span<uint8_t> row) {
        for (std::size_t i = 0; i < row.size(); ++i) row[i] = static_cast<uint8_t>(row[i] + index * 31 + i + 1);
        std::lock_guard<std::mutex> lock(mutex);
        pass.thread_indexes.insert(thread);
    };
    parallel_for_each_row_with_thread(pass.bytes, row_length, fill);
    return pass;
}

TEST(WorkerPool, SplitPassesRunOnSeveralThreads) {
    for (unsigned threads : {2u, 3u, 8u}) {
        SCOPED_TRACE(threads);
        reset_worker_pool(threads, SPLIT_EVERY_PASS);
        ASSERT_EQ(worker_thread_count(), threads);
        for (uint64_t rows : {2u, 5u, 64u, 1000u}) {
            const IndexedPass pass = indexed_pass(rows, 7);
            const unsigned used = take_most_threads_in_a_pass();
            EXPECT_GE(used, 2u) << rows << " rows";
            EXPECT_EQ(pass.thread_indexes.size(), used);
            EXPECT_LT(*pass.thread_indexes.rbegin(), threads);
        }
        // One row is one block: nothing to share.
        indexed_pass(1, 7);
        EXPECT_EQ(take_most_threads_in_a_pass(), 1u);
    }
    reset_worker_pool(8);
    indexed_pass(64, 7);  // below the default threshold: inline
    EXPECT_EQ(take_most_threads_in_a_pass(), 1u);
}

// A pass announces the threads that run its rows once, before the first row,
// and hands the rows only thread indexes below that count: one thread for a
// pass that runs inline, never more threads than blocks, so that per-thread
// state is made for just those threads.
TEST(WorkerPool, PassesAnnounceTheThreadsTheyRunOn) {
    struct Case {
        unsigned threads;
        PoolTestSettings settings;
        uint64_t rows, row_length;
        unsigned announced;
    };
    for (const Case c : {
             Case{1, SPLIT_EVERY_PASS, 1000, 7, 1},
             Case{8, {}, 100, 64, 1},               // below the inline size
             Case{8, SPLIT_EVERY_PASS, 1, 7, 1},    // one row, one block
             Case{8, SPLIT_EVERY_PASS, 3, 7, 3},    // three blocks of a row each
             Case{8, SPLIT_EVERY_PASS, 1000, 7, 8},
             Case{8, {}, 64, 8192, 8},
         }) {
        SCOPED_TRACE(std::to_string(c.threads) + " threads, " + std::to_string(c.rows) + " rows of " +
                     std::to_string(c.row_length));
        reset_worker_pool(c.threads, c.settings);
        std::vector<uint8_t> buffer(c.rows * c.row_length);
        std::mutex mutex;
        std::set<unsigned> thread_indexes;
        std::atomic<uint64_t> rows_done{0};
        unsigned announced = 0, announcements = 0;
        bool rows_before_announcement = false;
        parallel_for_each_row_with_thread(
            buffer, c.row_length,
            [&](unsigned threads) {
                ++announcements;
                announced = threads;
                rows_before_announcement = rows_done.load() != 0;
            },
            [&](unsigned thread, uint64_t, std::span<uint8_t>) {
                ++rows_done;
                std::lock_guard<std::mutex> lock(mutex);
                thread_indexes.insert(thread);
            });
        EXPECT_EQ(announcements, 1u);
        EXPECT_FALSE(rows_before_announcement);
        EXPECT_EQ(announced, c.announced);
        EXPECT_EQ(rows_done.load(), c.rows);
        ASSERT_FALSE(thread_indexes.empty());
        EXPECT_LT(*thread_indexes.rbegin(), announced);
        EXPECT_EQ(take_most_threads_in_a_pass(), thread_indexes.size());
        if (c.settings.share_every_pass && announced > 1) {
            EXPECT_GE(thread_indexes.size(), 2u) << "a split pass ran on one thread";
        }
    }
    // A pass with no rows announces nothing.
    std::vector<uint8_t> empty;
    bool announced = false;
    parallel_for_each_row_with_thread(
        empty, 7, [&](unsigned) { announced = true; }, [](unsigned, uint64_t, std::span<uint8_t>) {});
    EXPECT_FALSE(announced);
    reset_worker_pool(8);
}

// The system refusing a thread (here: the start after `started` workers)
// leaves a pool of half of those workers, rounded down, and the calling
// thread, with no report, and the same rows and bytes.
TEST(WorkerPool, RefusedThreadStartKeepsHalfOfTheThreadsThatStarted) {
    reset_worker_pool(1);
    const IndexedPass one_thread = indexed_pass(333, 1001);
    const uint32_t width = 301, height = 203;
    const std::vector<uint8_t> image = noise_image(width, height, 17);
    std::vector<std::vector<uint8_t>> expected;
    const char* looks[] = {"M-Gold", "M-Halation", "M-CA", "VHS"};
    for (const char* name : looks) {
        std::vector<uint8_t> pixels = image;
        apply_look(pixels, width, height, resolve_look(name).value());
        expected.push_back(std::move(pixels));
    }
    struct Case {
        unsigned started;
        unsigned kept_threads;
    };
    for (const Case c : {Case{0, 1}, Case{1, 1}, Case{2, 2}, Case{5, 3}, Case{6, 4}}) {
        SCOPED_TRACE("refused after " + std::to_string(c.started) + " workers");
        refuse_thread_starts_after(c.started);
        testing::internal::CaptureStderr();
        reset_worker_pool(16, SPLIT_EVERY_PASS);
        const unsigned count = worker_thread_count();
        const IndexedPass pass = indexed_pass(333, 1001);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(count, c.kept_threads);
        EXPECT_EQ(pass.bytes, one_thread.bytes);
        EXPECT_EQ(take_most_threads_in_a_pass(), pass.thread_indexes.size());
        EXPECT_EQ(pass.thread_indexes.size() > 1, count > 1);
        EXPECT_LT(*pass.thread_indexes.rbegin(), count);
        for (std::size_t i = 0; i < std::size(looks); ++i) {
            std::vector<uint8_t> pixels = image;
            apply_look(pixels, width, height, resolve_look(looks[i]).value());
            EXPECT_EQ(pixels, expected[i]) << looks[i];
            EXPECT_EQ(take_most_threads_in_a_pass() > 1, count > 1) << looks[i];
        }
    }
    refuse_thread_starts_after(std::numeric_limits<unsigned>::max());
    reset_worker_pool(4);
    EXPECT_EQ(worker_thread_count(), 4u);
}

// The threads of this process as the kernel lists them.
unsigned threads_of_this_process() {
    unsigned count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(tasks)) count += entry->d_name[0] != '.';
        closedir(tasks);
    }
    return count;
}

// The workers that a refused start leaves over, and those of a pool that is
// replaced, are gone from the kernel's list by the time the call returns, not
// a moment after: until then they count against the program's limits.
// (A sanitizer may start a thread of its own with the first worker, so a
// pool has run before the count without workers is taken.)
TEST(WorkerPool, WorkersEndedAfterARefusedStartAreGone) {
    reset_worker_pool(2);
    reset_worker_pool(1);
    const unsigned without_workers = threads_of_this_process();
    for (int round = 0; round < 20; ++round) {
        refuse_thread_starts_after(9);
        reset_worker_pool(64);
        refuse_thread_starts_after(std::numeric_limits<unsigned>::max());
        ASSERT_EQ(worker_thread_count(), 5u);
        ASSERT_EQ(threads_of_this_process(), without_workers + 4) << "round " << round;
        reset_worker_pool(1);
        ASSERT_EQ(threads_of_this_process(), without_workers) << "round " << round;
    }
}

// Every worker has the rows' whole budget between its frames and the low end
// of its stack, whatever static thread-local storage the C library keeps
// above them (CTest runs this again with large storage preloaded), and not
// much more than that.
TEST(WorkerPool, WorkersHaveTheRowsBudgetBelowTheirFrames) {
    reset_worker_pool(4, SPLIT_EVERY_PASS);
    ASSERT_EQ(worker_thread_count(), 4u);
    std::mutex mutex;
    std::vector<std::size_t> room_below;
    std::vector<uint8_t> buffer(64 * 100);
    parallel_for_each_row_with_thread(buffer, 64, [&](unsigned thread, uint64_t, std::span<uint8_t>) {
        if (thread == 0) return;
        // The frame itself, not a local that a sanitizer may move off the stack.
        const auto frame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
        pthread_attr_t attributes;
        ASSERT_EQ(pthread_getattr_np(pthread_self(), &attributes), 0);
        void* low = nullptr;
        std::size_t size = 0;
        pthread_attr_getstack(&attributes, &low, &size);
        pthread_attr_destroy(&attributes);
        std::lock_guard<std::mutex> lock(mutex);
        room_below.push_back(frame - reinterpret_cast<uintptr_t>(low));
    });
    ASSERT_FALSE(room_below.empty()) << "no worker ran a row";
    EXPECT_GE(*std::min_element(room_below.begin(), room_below.end()), WORKER_STACK_BYTES);
    EXPECT_LT(*std::max_element(room_below.begin(), room_below.end()), WORKER_STACK_BYTES + 128 * 1024);
}

// Replacing the pool while a pass runs on it leaves that pass its pool: the
// pass finishes every row, and the old pool ends after it.
TEST(WorkerPool, ResetDuringAPassKeepsThatPassesPool) {
    reset_worker_pool(4, SPLIT_EVERY_PASS);
    std::atomic<bool> replaced{false};
    std::atomic<uint64_t> rows_done{0};
    std::vector<uint8_t> buffer(64 * 100, 0);
    std::thread replacer;
    parallel_for_each_row(buffer, 64, [&](uint64_t index, std::span<uint8_t> row) {
        if (index == 0) {
            replacer = std::thread([&] {
                reset_worker_pool(3);
                replaced.store(true);
            });
            while (!replaced.load()) std::this_thread::yield();
        }
        std::fill(row.begin(), row.end(), 1);
        ++rows_done;
    });
    replacer.join();
    EXPECT_EQ(rows_done.load(), 100u);
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == 1; }));
    EXPECT_EQ(worker_thread_count(), 3u);
}

TEST(WorkerPool, ThreadCountSettings) {
    struct Case {
        const char* primary;
        const char* fallback;
        unsigned expected;
    };
    const unsigned processors = 6;
    for (const Case c : {
             Case{nullptr, nullptr, 6},     Case{"3", nullptr, 3},     Case{"0", "5", 6},
             Case{"abc", "5", 5},           Case{nullptr, "2", 2},     Case{"", "4", 4},
             Case{"-2", nullptr, 6},        Case{" 3", "7", 7},        Case{"70000", nullptr, 65535},
             Case{"99999999999999999999", nullptr, 65535},             Case{"65535", nullptr, 65535},
             Case{nullptr, "0", 6},         Case{"x", "y", 6},         Case{"12", "3", 12},
         }) {
        SCOPED_TRACE(std::string(c.primary ? c.primary : "(absent)") + " / " +
                     (c.fallback ? c.fallback : "(absent)"));
        EXPECT_EQ(thread_count_from_settings(c.primary, c.fallback, processors), c.expected);
    }
}

TEST(WorkerPool, ForkedChildBuildsItsOwnPool) {
    reset_worker_pool(4);
    std::vector<uint8_t> buffer(64 * 1024 * 8, 0);
    ASSERT_EQ(visits_of(buffer, 64 * 1024).size(), 8u);  // the parent's workers have run
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        alarm(20);  // a hang fails the test instead of stalling it
        std::vector<uint8_t> mine(64 * 1024 * 8, 0);
        const bool ok = visits_of(mine, 64 * 1024).size() == 8 && worker_thread_count() >= 1;
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child hung or crashed";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace morvelan
