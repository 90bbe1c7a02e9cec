// The process-wide row-parallel worker pool.
//
// Both operations cut a buffer into ceil(length / row_length) rows numbered
// from 0 in buffer order (the last one shorter when the length is not a
// multiple), run the row function once per row, and return only when every
// row is done. A row length of 0 is refused before any row is touched. When
// a row fails, no further rows start, rows already running finish, and the
// first failure is rethrown on the calling thread.
#pragma once

#include <cstdint>
#include <span>

#include "platform/function_ref.h"

namespace morvelan {

using RowFn = FunctionRef<void(uint64_t row_index, std::span<uint8_t> row)>;
using RowPairFn = FunctionRef<void(std::span<uint16_t> dst_row, std::span<const uint16_t> src_row)>;

void parallel_for_each_row(std::span<uint8_t> buffer, uint64_t row_length, RowFn row_fn);

// Row r of dst is paired with row r of src; src is cut in step with dst.
void parallel_for_each_row_pair(std::span<uint16_t> dst, std::span<const uint16_t> src,
                                uint64_t row_length, RowPairFn row_fn);

// Threads that run a pass, the calling thread included.
unsigned worker_thread_count();

// The index of the current thread among those that run a pass: 0 on the
// thread that started it, 1 to worker_thread_count() - 1 on the pool's
// workers. Scratch made per thread before a pass is indexed by it, so rows
// allocate nothing.
unsigned worker_index();

// The thread-count rule: `primary` if it holds a decimal number (0 keeps
// `processors`), else `fallback` by the same rule, else `processors`; capped
// at 65535. Null means the variable is absent.
unsigned thread_count_from_settings(const char* primary, const char* fallback, unsigned processors);

// Replaces the process-wide pool with one of `threads` threads. For tests.
void reset_worker_pool(unsigned threads);

}  // namespace morvelan
