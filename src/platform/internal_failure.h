// Internal failures: a check that can fail on any thread. At the moment it
// fails it reports to standard error (thread, source location, text), then
// unwinds as InternalFailure, which the Python call frame turns into the
// module's internal-failure exception.
#pragma once

#include <exception>
#include <string>

namespace morvelan {

class InternalFailure : public std::exception {
public:
    explicit InternalFailure(std::string text) : text_(std::move(text)) {}
    const char* what() const noexcept override { return text_.c_str(); }
    const std::string& text() const noexcept { return text_; }

private:
    std::string text_;
};

// Writes the report and throws. The backtrace note is added on the first
// failure of the process only; MORVELAN_FILTER_BACKTRACE=1 prints one.
[[noreturn]] void fail_internal(const char* file, int line, std::string text);

}  // namespace morvelan

#define MF_CHECK(condition, text)                                    \
    do {                                                             \
        if (!(condition)) [[unlikely]]                               \
            ::morvelan::fail_internal(__FILE__, __LINE__, (text));   \
    } while (0)
