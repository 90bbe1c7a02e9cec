// The process-wide worker pool: blocks of rows from one counter, the calling thread taking its share.
#include "platform/worker_pool.h"

#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/internal_failure.h"
#include "platform/worker_stack.h"

namespace morvelan {
namespace {

constexpr unsigned MAX_THREADS = 65535;
// Rows are handed out in blocks of about this many bytes, fewer rows where
// the image has too few to keep every thread busy.
constexpr uint64_t BLOCK_BYTES = 16 * 1024;

using TaskFn = FunctionRef<void(unsigned thread, uint64_t task)>;

// Worker threads a pool may start; lowered only by tests.
std::atomic<unsigned> g_thread_start_limit{std::numeric_limits<unsigned>::max()};

// The most distinct threads that ran rows in one pass, for tests.
std::atomic<unsigned> g_most_threads_in_a_pass{0};

void note_threads_in_a_pass(unsigned threads) {
    unsigned most = g_most_threads_in_a_pass.load(std::memory_order_relaxed);
    while (threads > most &&
           !g_most_threads_in_a_pass.compare_exchange_weak(most, threads, std::memory_order_relaxed)) {
    }
}

struct Job {
    TaskFn task_fn;
    uint64_t task_count;
    uint64_t tasks_per_block;
    uint64_t block_count;
    std::atomic<uint64_t> next_block{0};
    std::atomic<bool> failed{false};
    std::mutex error_mutex;
    std::exception_ptr error;
    // Workers that ran at least one row, and whether a worker has tried for
    // its first block.
    std::atomic<unsigned> workers_that_ran{0};
    std::atomic<bool> worker_joined{false};

    Job(TaskFn fn, uint64_t count, uint64_t per_block)
        : task_fn(fn),
          task_count(count),
          tasks_per_block(per_block),
          block_count((count + per_block - 1) / per_block) {}

    // Runs blocks on thread `thread` until none are left, a row has failed
    // or `block_limit` blocks are done; returns whether it ran a row.
    bool run_blocks(unsigned thread, uint64_t block_limit = std::numeric_limits<uint64_t>::max()) {
        bool ran = false;
        for (uint64_t taken = 0; taken < block_limit && !failed.load(std::memory_order_relaxed); ++taken) {
            const uint64_t block = next_block.fetch_add(1, std::memory_order_relaxed);
            if (block >= block_count) break;
            const uint64_t first = block * tasks_per_block;
            const uint64_t last = std::min(task_count, first + tasks_per_block);
            try {
                for (uint64_t task = first; task < last; ++task) {
                    if (failed.load(std::memory_order_relaxed)) return ran;
                    ran = true;
                    task_fn(thread, task);
                }
            } catch (...) {
                std::lock_guard<std::mutex> lock(error_mutex);
                if (!error) error = std::current_exception();
                failed.store(true, std::memory_order_relaxed);
            }
        }
        return ran;
    }
};

// Returns once the kernel has released the joined thread `tid`, or after
// about a second. pthread_join returns as the thread leaves its code, a
// moment before that release: until then the thread still counts against
// the process's and the user's limits and is listed in /proc/self/task, so a
// program that starts a thread or a process right after a call could be
// refused the room that the pool gave back. Signal 0 only asks whether the
// thread is still there; any answer but yes ends the wait.
void wait_until_released(pid_t tid) {
    const pid_t process = getpid();
    for (int attempt = 0; attempt < 1100 && syscall(SYS_tgkill, process, tid, 0) == 0; ++attempt) {
        if (attempt < 100) {
            sched_yield();
        } else {
            const timespec millisecond{0, 1000 * 1000};
            nanosleep(&millisecond, nullptr);
        }
    }
}

// Attributes of a worker thread: its stack size, and no more. Made once per
// pool, so the size follows what the process has loaded by then.
class WorkerAttributes {
public:
    WorkerAttributes() {
        MF_CHECK(pthread_attr_init(&attributes_) == 0, "worker thread attributes refused");
        const int refused = pthread_attr_setstacksize(&attributes_, worker_stack_request(attributes_));
        if (refused != 0) pthread_attr_destroy(&attributes_);
        MF_CHECK(refused == 0, "worker stack size refused");
    }
    ~WorkerAttributes() { pthread_attr_destroy(&attributes_); }
    WorkerAttributes(const WorkerAttributes&) = delete;
    WorkerAttributes& operator=(const WorkerAttributes&) = delete;

    const pthread_attr_t* get() const { return &attributes_; }

private:
    pthread_attr_t attributes_;
};

class WorkerPool {
public:
    // Keeps half of the workers that did start (rounded down) when the
    // system refuses one: the process is then at one of its limits (threads,
    // processes or address space), and the rest goes back to the program. A pool
    // torn down half-built would wait for ever on workers that wait on it.
    // Only a failure to allocate the pool's own bookkeeping (before any
    // thread starts) leaves it as std::bad_alloc.
    WorkerPool(unsigned threads, PoolTestSettings settings) : settings_(settings) {
        const unsigned wanted = std::max(1u, threads);
        workers_.reserve(wanted - 1);  // never moves: each worker was started with its entry
        const unsigned limit = g_thread_start_limit.load(std::memory_order_relaxed);
        const WorkerAttributes attributes;
        for (unsigned index = 1; index < wanted; ++index) {
            if (workers_.size() >= limit || !start_worker(index, attributes)) {
                end_workers_from(static_cast<unsigned>(workers_.size()) / 2 + 1);
                break;
            }
        }
        thread_count_ = static_cast<unsigned>(workers_.size()) + 1;
    }

    ~WorkerPool() { end_workers_from(1); }

    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    unsigned thread_count() const { return thread_count_; }

    // The threads that a pass of `block_count` blocks over `bytes` bytes runs
    // on, the calling thread included.
    unsigned threads_for(uint64_t block_count, uint64_t bytes) const {
        if (thread_count_ == 1 || bytes < settings_.inline_bytes) return 1;
        return static_cast<unsigned>(std::min<uint64_t>(thread_count_, block_count));
    }

    // Runs the tasks on `threads` threads (from threads_for): the calling
    // thread is thread 0, each worker that joins takes the next free index.
    void run(uint64_t task_count, uint64_t tasks_per_block, unsigned threads, TaskFn task_fn) {
        Job job(task_fn, task_count, tasks_per_block);
        const unsigned helpers = threads - 1;
        unsigned threads_that_ran = 0;
        if (helpers == 0) {
            threads_that_ran = job.run_blocks(0) ? 1 : 0;
        } else {
            // One pass at a time: a second caller waits for the pool.
            std::lock_guard<std::mutex> pass_lock(pass_mutex_);
            // Sharing: the first block before any helper can take it, the
            // rest only once a helper has run one too (or none are left).
            bool caller_ran = settings_.share_every_pass && job.run_blocks(0, 1);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                job_ = &job;
                open_slots_ = helpers;
            }
            for (unsigned i = 0; i < helpers; ++i) wake_.notify_one();
            if (settings_.share_every_pass) job.worker_joined.wait(false, std::memory_order_acquire);
            if (job.run_blocks(0)) caller_ran = true;
            std::unique_lock<std::mutex> lock(mutex_);
            open_slots_ = 0;  // helpers that have not woken yet are not needed any more
            done_.wait(lock, [this] { return running_ == 0; });
            job_ = nullptr;
            threads_that_ran = job.workers_that_ran.load(std::memory_order_relaxed) + (caller_ran ? 1 : 0);
        }
        note_threads_in_a_pass(threads_that_ran);
        if (job.error) std::rethrow_exception(job.error);
    }

private:
    // What a worker thread is started with. A worker takes its index from
    // here, leaves its kernel thread id for the wait after its join, and
    // keeps nothing else: no thread-local storage, no allocation, so
    // starting or waiting costs it only its stack.
    struct Worker {
        WorkerPool* pool;
        unsigned index;
        pthread_t thread;
        pid_t tid;
    };

    static void* thread_main(void* start) {
        Worker& worker = *static_cast<Worker*>(start);
        worker.tid = static_cast<pid_t>(syscall(SYS_gettid));  // read only after the join
        worker.pool->work(worker.index);
        return nullptr;
    }

    // False when the system refuses the thread.
    bool start_worker(unsigned index, const WorkerAttributes& attributes) {
        Worker& worker = workers_.emplace_back(Worker{this, index, {}, 0});
        if (pthread_create(&worker.thread, attributes.get(), &WorkerPool::thread_main, &worker) == 0)
            return true;
        workers_.pop_back();
        return false;
    }

    // Ends and joins the workers of index `first` and above, and returns
    // once the kernel has released them all.
    void end_workers_from(unsigned first) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            retire_from_ = first;
        }
        wake_.notify_all();
        while (workers_.size() >= first) {
            pthread_join(workers_.back().thread, nullptr);
            wait_until_released(workers_.back().tid);
            workers_.pop_back();
        }
    }

    void work(unsigned index) noexcept {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this, index] { return index >= retire_from_ || open_slots_ > 0; });
            if (index >= retire_from_) return;
            // Slots count down from the pass's helpers: each worker that joins
            // runs its rows as the thread of that index, 1 .. threads - 1.
            const unsigned thread = open_slots_--;
            ++running_;
            Job* job = job_;
            lock.unlock();
            bool ran = false;
            if (settings_.share_every_pass) {
                // A block of its own first: the waiting caller must not win them all.
                ran = job->run_blocks(thread, 1);
                job->worker_joined.store(true, std::memory_order_release);
                job->worker_joined.notify_all();
            }
            if (job->run_blocks(thread)) ran = true;
            if (ran) job->workers_that_ran.fetch_add(1, std::memory_order_relaxed);
            lock.lock();
            if (--running_ == 0) done_.notify_one();
        }
    }

    const PoolTestSettings settings_;
    unsigned thread_count_ = 1;
    std::vector<Worker> workers_;
    std::mutex pass_mutex_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    Job* job_ = nullptr;
    unsigned open_slots_ = 0;
    unsigned running_ = 0;
    // Workers of this index and above end: all of them when the pool ends,
    // those beyond the kept half after a refused start.
    unsigned retire_from_ = std::numeric_limits<unsigned>::max();
};

// The process-wide pool. A pass holds its own reference, so replacing the
// pool never ends one that a pass is using. The slot itself is never
// destroyed: the pool lives until the process ends, and joining threads
// during interpreter shutdown is not safe.
union PoolSlot {
    std::shared_ptr<WorkerPool> pool;
    constexpr PoolSlot() : pool() {}
    ~PoolSlot() {}
};
constinit PoolSlot g_slot;
std::mutex g_pool_mutex;

void drop_pool_in_child() {
    // The child has none of the parent's threads; forget (leak) the pool so
    // that the next pass builds a new one.
    new (&g_slot.pool) std::shared_ptr<WorkerPool>();
    new (&g_pool_mutex) std::mutex();
}

unsigned processors_available() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return static_cast<unsigned>(count);
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

// A decimal number (digits only) saturated at MAX_THREADS, or -1.
long parse_count(const char* text) {
    if (text == nullptr || *text == '\0') return -1;
    long value = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return -1;
        value = std::min<long>(value * 10 + (*p - '0'), MAX_THREADS + 1L);
    }
    return value;
}

// Called with g_pool_mutex held. The old pool ends here unless a pass still
// holds it; when the new one cannot be allocated the slot stays empty and
// the next pass tries again.
void install_pool(unsigned threads, PoolTestSettings settings) {
    static const bool registered = [] {
        pthread_atfork(nullptr, nullptr, drop_pool_in_child);
        return true;
    }();
    (void)registered;
    g_slot.pool.reset();
    g_slot.pool = std::make_shared<WorkerPool>(std::min(std::max(1u, threads), MAX_THREADS), settings);
}

std::shared_ptr<WorkerPool> pool() {
    std::lock_guard<std::mutex> lock(g_pool_mutex);
    if (!g_slot.pool) {
        install_pool(thread_count_from_settings(std::getenv("MORVELAN_FILTER_NUM_THREADS"),
                                                std::getenv("OMP_NUM_THREADS"), processors_available()),
                     PoolTestSettings{});
    }
    return g_slot.pool;
}

uint64_t rows_per_block(uint64_t row_count, uint64_t row_bytes, unsigned threads) {
    const uint64_t for_size = (BLOCK_BYTES + row_bytes - 1) / row_bytes;
    const uint64_t for_balance = std::max<uint64_t>(1, row_count / (uint64_t{threads} * 4));
    return std::max<uint64_t>(1, std::min(for_size, for_balance));
}

template <class Element, class Visit>
void for_each_row(std::span<Element> buffer, uint64_t row_length, BeforeRowsFn before_rows, Visit visit) {
    MF_CHECK(row_length != 0, "chunk_size must not be zero");
    const uint64_t length = buffer.size();
    if (length == 0) return;
    const uint64_t row_count = (length + row_length - 1) / row_length;
    const uint64_t row_bytes = row_length * sizeof(Element);
    const std::shared_ptr<WorkerPool> workers = pool();
    const uint64_t per_block = rows_per_block(row_count, row_bytes, workers->thread_count());
    const uint64_t block_count = (row_count + per_block - 1) / per_block;
    const unsigned threads = workers->threads_for(block_count, length * sizeof(Element));
    before_rows(threads);
    workers->run(row_count, per_block, threads, [&](unsigned thread, uint64_t row) {
        const uint64_t offset = row * row_length;
        visit(thread, row, offset, std::min(row_length, length - offset));
    });
}

// For passes that make no state per thread.
constexpr auto no_preparation = [](unsigned) {};

}  // namespace

void parallel_for_each_row(std::span<uint8_t> buffer, uint64_t row_length, RowFn row_fn) {
    parallel_for_each_row_with_thread(buffer, row_length, [&](unsigned, uint64_t row, std::span<uint8_t> bytes) {
        row_fn(row, bytes);
    });
}

void parallel_for_each_row_with_thread(std::span<uint8_t> buffer, uint64_t row_length,
                                       BeforeRowsFn before_rows, ThreadRowFn row_fn) {
    for_each_row(buffer, row_length, before_rows,
                 [&](unsigned thread, uint64_t row, uint64_t offset, uint64_t size) {
                     row_fn(thread, row, buffer.subspan(offset, size));
                 });
}

void parallel_for_each_row_with_thread(std::span<uint8_t> buffer, uint64_t row_length, ThreadRowFn row_fn) {
    parallel_for_each_row_with_thread(buffer, row_length, no_preparation, row_fn);
}

void parallel_for_each_row_pair(std::span<uint16_t> dst, std::span<const uint16_t> src,
                                uint64_t row_length, RowPairFn row_fn) {
    for_each_row(dst, row_length, no_preparation, [&](unsigned, uint64_t, uint64_t offset, uint64_t size) {
        const uint64_t src_offset = std::min<uint64_t>(offset, src.size());
        const uint64_t src_size = std::min<uint64_t>(size, src.size() - src_offset);
        row_fn(dst.subspan(offset, size), src.subspan(src_offset, src_size));
    });
}

unsigned worker_thread_count() { return pool()->thread_count(); }

unsigned thread_count_from_settings(const char* primary, const char* fallback, unsigned processors) {
    long count = parse_count(primary);
    if (count < 0) count = parse_count(fallback);
    if (count <= 0) count = processors;
    return static_cast<unsigned>(std::min<long>(count, MAX_THREADS));
}

void reset_worker_pool(unsigned threads, PoolTestSettings settings) {
    std::lock_guard<std::mutex> lock(g_pool_mutex);
    install_pool(threads, settings);
    g_most_threads_in_a_pass.store(0, std::memory_order_relaxed);
}

unsigned take_most_threads_in_a_pass() { return g_most_threads_in_a_pass.exchange(0, std::memory_order_relaxed); }

void refuse_thread_starts_after(unsigned count) {
    g_thread_start_limit.store(count, std::memory_order_relaxed);
}

}  // namespace morvelan
