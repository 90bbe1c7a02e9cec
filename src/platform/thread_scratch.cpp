// Per-thread scratch blocks, taken before a pass for its threads, picked by the running thread's index.
#include "platform/thread_scratch.h"

#include <limits>
#include <new>

#include "platform/internal_failure.h"

namespace morvelan {
namespace {

// Blocks start on cache lines of their own, so threads never share one.
constexpr std::size_t CACHE_LINE = 64;

std::size_t stride_for(std::size_t block_size) {
    if (block_size > std::numeric_limits<std::size_t>::max() - CACHE_LINE) throw std::bad_alloc();
    return (block_size + CACHE_LINE - 1) / CACHE_LINE * CACHE_LINE;
}

// The blocks and room to move their start onto a cache line.
std::size_t total_size(std::size_t stride, unsigned blocks) {
    if (blocks == 0) return 0;
    if (stride > (std::numeric_limits<std::size_t>::max() - CACHE_LINE) / blocks) throw std::bad_alloc();
    return stride * blocks + CACHE_LINE - 1;
}

}  // namespace

ThreadScratch::ThreadScratch(std::size_t block_size, unsigned threads)
    : block_size_(block_size),
      stride_(stride_for(block_size)),
      block_count_(block_size == 0 ? 0 : threads),
      storage_(total_size(stride_, block_count_)) {}

std::span<uint8_t> ThreadScratch::block(unsigned thread) const {
    if (block_size_ == 0) return {};
    MF_CHECK(thread < block_count_, "a pass ran on a thread without scratch");
    const auto start = reinterpret_cast<std::uintptr_t>(storage_.data());
    auto* first = reinterpret_cast<uint8_t*>((start + CACHE_LINE - 1) / CACHE_LINE * CACHE_LINE);
    return {first + std::size_t{thread} * stride_, block_size_};
}

}  // namespace morvelan
