// Per-thread scratch: block counts, one block per thread of a pass, exhausted memory.
#include "platform/thread_scratch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "platform/internal_failure.h"
#include "platform/worker_pool.h"

namespace morvelan {
namespace {

TEST(ThreadScratch, NoBlocksOfSizeZero) {
    const ThreadScratch scratch(0, 4);
    EXPECT_EQ(scratch.block_count(), 0u);
    EXPECT_TRUE(scratch.block(0).empty());
}

TEST(ThreadScratch, EachThreadOfAPassHasABlockOfItsOwn) {
    const unsigned original_threads = worker_thread_count();
    reset_worker_pool(4);
    const std::size_t block_size = 1000;  // not a whole number of cache lines

    // 64 rows of 8 KiB: above the size the pool runs inline. The first row
    // of each thread waits (a bounded while) for a second thread, so that the
    // pass cannot finish on the calling thread alone.
    std::vector<uint8_t> buffer(64 * 8192);
    std::mutex mutex;
    std::map<std::thread::id, std::set<uint8_t*>> blocks_of_thread;
    std::atomic<unsigned> arrived{0};
    bool all_zero = true;
    std::optional<ThreadScratch> scratch;
    const auto take_scratch = [&](unsigned threads) { scratch.emplace(block_size, threads); };
    const auto row = [&](unsigned thread, uint64_t, std::span<uint8_t>) {
        const std::span<uint8_t> block = scratch->block(thread);
        bool first_row_of_thread = false;
        {
            std::lock_guard<std::mutex> lock(mutex);
            auto& blocks = blocks_of_thread[std::this_thread::get_id()];
            first_row_of_thread = blocks.empty();
            const auto zero = [](uint8_t b) { return b == 0; };
            if (first_row_of_thread) all_zero = all_zero && std::all_of(block.begin(), block.end(), zero);
            blocks.insert(block.data());
            EXPECT_EQ(block.size(), block_size);
        }
        // Whatever a thread writes stays in its own block.
        std::fill(block.begin(), block.end(), uint8_t{0xA5});
        if (first_row_of_thread) {
            arrived.fetch_add(1);
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (arrived.load() < 2 && std::chrono::steady_clock::now() < give_up)
                std::this_thread::yield();
        }
    };
    parallel_for_each_row_with_thread(buffer, 8192, take_scratch, row);
    reset_worker_pool(original_threads);

    ASSERT_EQ(scratch->block_count(), 4u);
    EXPECT_TRUE(all_zero);
    ASSERT_GT(blocks_of_thread.size(), 1u) << "the pass ran on one thread only";
    std::set<uint8_t*> distinct;
    for (const auto& [thread, blocks] : blocks_of_thread) {
        ASSERT_EQ(blocks.size(), 1u) << "a thread saw more than one block";
        distinct.insert(*blocks.begin());
    }
    EXPECT_EQ(distinct.size(), blocks_of_thread.size()) << "two threads shared a block";
    // Blocks start on cache lines of their own and do not overlap.
    std::vector<uint8_t*> starts(distinct.begin(), distinct.end());
    for (std::size_t i = 0; i < starts.size(); ++i) {
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(starts[i]) % 64, 0u);
        if (i > 0) {
            EXPECT_GE(starts[i] - starts[i - 1], static_cast<std::ptrdiff_t>(block_size));
        }
    }
}

TEST(ThreadScratch, SizesBeyondTheAddressSpaceAreExhaustedMemory) {
    EXPECT_THROW({ const ThreadScratch scratch(SIZE_MAX - 8, 1); }, std::bad_alloc);
    EXPECT_THROW({ const ThreadScratch scratch(SIZE_MAX / 2, 2); }, std::bad_alloc);
}

}  // namespace
}  // namespace morvelan
