// Runs a pass on copies of one image with the pool at 1, 2 and 7 threads.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/worker_pool.h"

namespace morvelan {

// `pass(pixels)` rewrites a copy of `source` once per thread count, with
// every pass split over the threads; checks that more than one thread ran
// exactly when more than one was asked for. Returns the three results in
// the order 1, 2, 7 threads.
template <class Pass>
std::vector<std::vector<uint8_t>> results_on_thread_counts(const std::vector<uint8_t>& source, Pass pass) {
    std::vector<std::vector<uint8_t>> results;
    for (unsigned threads : {1u, 2u, 7u}) {
        reset_worker_pool(threads, SPLIT_EVERY_PASS);
        std::vector<uint8_t> pixels = source;
        pass(pixels);
        EXPECT_EQ(take_most_threads_in_a_pass() > 1, threads > 1) << threads;
        results.push_back(std::move(pixels));
    }
    return results;
}

}  // namespace morvelan
