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
// `thread` is the index of the thread that runs the row within its pass: 0
// for the thread that started the pass, 1 to threads - 1 for the pool's
// workers that joined it, `threads` being the count that the pass announced
// before its first row. State made per thread for a pass is indexed by it,
// so that rows allocate nothing and the pool's threads keep no state of
// their own.
using ThreadRowFn = FunctionRef<void(unsigned thread, uint64_t row_index, std::span<uint8_t> row)>;
// Runs on the calling thread before the first row of a pass, with the number
// of threads that the pass runs its rows on (the calling thread included; 1
// when it runs them alone). A failure here leaves every row untouched.
using BeforeRowsFn = FunctionRef<void(unsigned threads)>;

void parallel_for_each_row(std::span<uint8_t> buffer, uint64_t row_length, RowFn row_fn);

// As parallel_for_each_row, with the index of the running thread. A pass with
// no rows (an empty buffer) does not call `before_rows`.
void parallel_for_each_row_with_thread(std::span<uint8_t> buffer, uint64_t row_length,
                                       BeforeRowsFn before_rows, ThreadRowFn row_fn);
void parallel_for_each_row_with_thread(std::span<uint8_t> buffer, uint64_t row_length, ThreadRowFn row_fn);

// Row r of dst is paired with row r of src; src is cut in step with dst.
void parallel_for_each_row_pair(std::span<uint16_t> dst, std::span<const uint16_t> src,
                                uint64_t row_length, RowPairFn row_fn);

// Threads of the pool, the calling thread included: the most that one pass
// runs its rows on. When the system refuses to start a worker, the process
// has met one of its limits: the pool then keeps half of the workers that
// did start (rounded down; at least the calling thread stays) and ends the
// others at once, waiting until the system has let them go, so that the rest
// of the program still has threads, processes and memory. The bytes never
// depend on the count.
unsigned worker_thread_count();

// The thread-count rule: `primary` if it holds a decimal number (0 keeps
// `processors`), else `fallback` by the same rule, else `processors`; capped
// at 65535. Null means the variable is absent.
unsigned thread_count_from_settings(const char* primary, const char* fallback, unsigned processors);

// Below this many bytes a pass runs on the calling thread alone: waking
// helpers and waiting for the last of them (tens of microseconds) costs more
// than they save; a 256x256 RGB image still runs faster on one thread.
inline constexpr uint64_t DEFAULT_INLINE_BYTES = 256 * 1024;

// How a pool built for tests splits its passes.
struct PoolTestSettings {
    // Passes below this many bytes run on the calling thread alone.
    uint64_t inline_bytes = DEFAULT_INLINE_BYTES;
    // The calling thread runs the first block of a split pass before it
    // wakes the workers, then waits until one has run a block (or none are
    // left) before it takes more, so that every split pass really runs rows
    // on more than one thread.
    bool share_every_pass = false;
};

// A pool of more than one thread built with these runs every pass of more
// than one row on at least two threads.
inline constexpr PoolTestSettings SPLIT_EVERY_PASS{.inline_bytes = 0, .share_every_pass = true};

// For tests: replaces the process-wide pool with one of `threads` threads.
// A pass that is running keeps the pool it started with, which ends when
// the last such pass returns.
void reset_worker_pool(unsigned threads, PoolTestSettings settings = {});

// For tests: the most distinct threads that ran rows in one pass since the
// last call or the last reset_worker_pool (0 if no pass ran a row); the
// count then starts again from 0.
unsigned take_most_threads_in_a_pass();

// For tests: pools built from now on start only `count` worker threads; the
// next start fails as when the system refuses a thread, so that the pool
// keeps count / 2 of them. UINT_MAX (the default) lets every start through.
void refuse_thread_starts_after(unsigned count);

}  // namespace morvelan
