// Internal failures: the report on standard error and the exception that carries the text.
#include "platform/internal_failure.h"

#include <errno.h>
#include <execinfo.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>
#include <unwind.h>

#include <array>
#include <atomic>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

namespace morvelan {
namespace {

constexpr int BACKTRACE_FRAMES = 64;
constexpr std::string_view NOTE =
    "note: run with `MORVELAN_FILTER_BACKTRACE=1` environment variable to display a backtrace\n";

std::atomic<bool> g_note_written{false};

bool backtrace_wanted() {
    const char* value = std::getenv("MORVELAN_FILTER_BACKTRACE");
    return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
}

// The pieces of one report, gathered without allocating and written to
// standard error in one call.
template <std::size_t CAPACITY>
class Report {
public:
    void add(std::string_view piece) {
        if (count_ < CAPACITY && !piece.empty())
            pieces_[count_++] = iovec{const_cast<char*>(piece.data()), piece.size()};
    }

    // The pieces one after the other.
    std::string joined() const {
        std::string text;
        for (std::size_t i = 0; i < count_; ++i)
            text.append(static_cast<const char*>(pieces_[i].iov_base), pieces_[i].iov_len);
        return text;
    }

    // Writes every piece, going on after signals and short writes; a report
    // that cannot be written is dropped.
    void write() {
        std::fflush(stderr);  // whatever the process left in the stream comes first
        iovec* next = pieces_.data();
        int left = static_cast<int>(count_);
        while (left > 0) {
            const ssize_t written = ::writev(STDERR_FILENO, next, left);
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) return;
            auto done = static_cast<std::size_t>(written);
            while (left > 0 && done >= next->iov_len) {
                done -= next->iov_len;
                ++next;
                --left;
            }
            if (left > 0) {
                next->iov_base = static_cast<char*>(next->iov_base) + done;
                next->iov_len -= done;
            }
        }
    }

private:
    std::array<iovec, CAPACITY> pieces_;
    std::size_t count_ = 0;
};

// The header, the text and the note.
using PlainReport = Report<12>;

// The failing thread's return addresses, innermost first, from the C++
// runtime's unwinder itself: the C library's backtrace() loads a copy of its
// own on first use, which takes a few KiB more of the failing thread's stack.
int collect_frames(void** frames, int capacity) {
    struct Collected {
        void** frames;
        int capacity;
        int count;
    } collected{frames, capacity, 0};
    _Unwind_Backtrace(
        [](_Unwind_Context* context, void* data) -> _Unwind_Reason_Code {
            auto& into = *static_cast<Collected*>(data);
            const _Unwind_Ptr address = _Unwind_GetIP(context);
            // Address 0 is the outermost frame's.
            if (address == 0 || into.count == into.capacity) return _URC_END_OF_STACK;
            into.frames[into.count++] = reinterpret_cast<void*>(address);
            return _URC_NO_REASON;
        },
        &collected);
    return collected.count;
}

// The plain report and the failing thread's backtrace, a frame a line, in
// one write. Apart, so that the plain report's frame stays small.
[[gnu::noinline]] void write_with_backtrace(const PlainReport& plain) {
    void* frames[BACKTRACE_FRAMES];
    const int count = collect_frames(frames, BACKTRACE_FRAMES);
    char** names = ::backtrace_symbols(frames, count);
    bool written = false;
    if (names != nullptr) {
        try {
            std::string text = plain.joined();
            text += "stack backtrace:\n";
            for (int i = 0; i < count; ++i) {
                text += names[i];
                text += '\n';
            }
            Report<1> report;
            report.add(text);
            report.write();
            written = true;
        } catch (const std::bad_alloc&) {
        }
        std::free(names);
    }
    if (!written) {
        // Without memory for the names the C library writes them itself.
        PlainReport report = plain;
        report.add("stack backtrace:\n");
        report.write();
        ::backtrace_symbols_fd(frames, count, STDERR_FILENO);
    }
}

// A number in decimal, held for the report's life.
struct Decimal {
    explicit Decimal(long value) : size(std::to_chars(digits, digits + sizeof(digits), value).ptr - digits) {}
    std::string_view view() const { return {digits, static_cast<std::size_t>(size)}; }
    char digits[24];
    std::ptrdiff_t size;
};

}  // namespace

void fail_internal(const char* file, int line, std::string text) {
    // The report is formatted here and written in one call: it cannot
    // interleave with another thread's report, and it takes little of the
    // failing thread's stack, which may be a small one (the C library's
    // formatted output to an unbuffered stream keeps an 8 KiB buffer there).
    const Decimal thread(static_cast<long>(::syscall(SYS_gettid)));
    const Decimal line_number(line);
    PlainReport report;
    report.add("\nthread '<unnamed>' (");
    report.add(thread.view());
    report.add(") failed at ");
    report.add(file);
    report.add(":");
    report.add(line_number.view());
    report.add(":\n");
    report.add(text);
    report.add("\n");
    if (backtrace_wanted()) {
        write_with_backtrace(report);
    } else {
        if (!g_note_written.exchange(true)) report.add(NOTE);
        report.write();
    }
    throw InternalFailure(std::move(text));
}

}  // namespace morvelan
