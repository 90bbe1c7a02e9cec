// The stack a worker thread asks for: the rows' own budget on top of what the
// C library keeps in the stack of every thread it starts.
#pragma once

#include <pthread.h>

#include <cstddef>

namespace morvelan {

// The rows' budget of a worker's stack, below its first frame. Rows keep
// what grows with the width in per-thread scratch, never in a frame (they
// also run on the caller's thread, which may be small): the largest row
// frame is the glow map's band of 4096 columns, 4.3 KiB by -fstack-usage,
// and the test build refuses any frame above 8 KiB. Painted stacks of the
// workers, over every engine test, reached 4.5 KiB at most; a failing row
// with its report and a backtrace took 6 KiB. 256 KiB is more than twenty
// times their sum, room that costs address space only. Sanitizer builds need more:
// ThreadSanitizer's interceptors reached 815 KiB on a worker that only
// waited, AddressSanitizer 11 KiB, so they get 2 MiB. Workers take nothing
// from the heap, so a worker costs its stack, a guard page and the kernel's
// thread.
#ifdef MORVELAN_SANITIZED
inline constexpr std::size_t WORKER_STACK_BYTES = 2 * 1024 * 1024;
#else
inline constexpr std::size_t WORKER_STACK_BYTES = 256 * 1024;
#endif

// What the C library places in a new thread's stack before the thread's
// first frame, for a thread started with `attributes`. glibc keeps there the
// static thread-local storage of every object loaded at start (LD_PRELOAD
// included, so the host process decides its size) and the thread
// descriptor; its private __pthread_get_minstack, looked up at run time,
// gives that with a page and PTHREAD_STACK_MIN (room for signal frames)
// added. Where that function is missing: the loaded objects' static
// thread-local storage plus PTHREAD_STACK_MIN for the descriptor and the rest.
std::size_t stack_kept_by_the_c_library(const pthread_attr_t& attributes);

// The PT_TLS segments of the loaded objects, each rounded up to its
// alignment, added up: an upper bound of the static thread-local storage.
std::size_t static_tls_bytes_of_loaded_objects();

// WORKER_STACK_BYTES on top of stack_kept_by_the_c_library: a worker's stack
// size, so that its rows get their whole budget whatever the process loads.
// With nothing large loaded, glibc keeps about 24 KiB (a Python process on
// x86-64: 4 KiB of storage and descriptor, a page and PTHREAD_STACK_MIN),
// address space that no row touches.
std::size_t worker_stack_request(const pthread_attr_t& attributes);

}  // namespace morvelan
