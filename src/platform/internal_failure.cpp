// Internal failures: the report on standard error and the exception that carries the text.
#include "platform/internal_failure.h"

#include <execinfo.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace morvelan {
namespace {

std::atomic<bool> g_note_written{false};

bool backtrace_wanted() {
    const char* value = std::getenv("MORVELAN_FILTER_BACKTRACE");
    return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
}

}  // namespace

void fail_internal(const char* file, int line, std::string text) {
    // One fprintf per line keeps a report from interleaving with another
    // thread's report mid-line.
    const long tid = static_cast<long>(::syscall(SYS_gettid));
    std::fprintf(stderr, "\nthread '<unnamed>' (%ld) failed at %s:%d:\n%s\n", tid, file, line,
                 text.c_str());
    if (backtrace_wanted()) {
        void* frames[64];
        const int count = ::backtrace(frames, 64);
        std::fprintf(stderr, "stack backtrace:\n");
        std::fflush(stderr);
        ::backtrace_symbols_fd(frames, count, STDERR_FILENO);
    } else if (!g_note_written.exchange(true)) {
        std::fprintf(stderr,
                     "note: run with `MORVELAN_FILTER_BACKTRACE=1` environment variable to "
                     "display a backtrace\n");
    }
    std::fflush(stderr);
    throw InternalFailure(std::move(text));
}

}  // namespace morvelan
