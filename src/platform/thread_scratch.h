// Scratch memory for the rows of one pool pass: one block per thread that
// the pass runs on, taken before its first row, so that rows allocate nothing
// and exhausted memory fails the call before a row writes its first byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/fresh_buffer.h"

namespace morvelan {

class ThreadScratch {
public:
    // `threads` zero-filled blocks of `block_size` bytes each, for a pass
    // that announced that many threads (parallel_for_each_row_with_thread's
    // before_rows); a block size of 0 takes no memory.
    ThreadScratch(std::size_t block_size, unsigned threads);

    // The block of thread `thread` of the pass, the index that
    // parallel_for_each_row_with_thread hands a row; empty when the block
    // size is 0.
    std::span<uint8_t> block(unsigned thread) const;

    unsigned block_count() const noexcept { return block_count_; }

private:
    std::size_t block_size_;
    std::size_t stride_;  // the block size rounded up to whole cache lines
    unsigned block_count_;
    FreshBytes storage_;
};

}  // namespace morvelan
