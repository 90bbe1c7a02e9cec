// Internal failures: MF_CHECK raising InternalFailure with its place and text.
#include "platform/internal_failure.h"

#include <gtest/gtest.h>

#include <string>

namespace morvelan {
namespace {

// Raises one failing MF_CHECK with the given text while stderr is captured, checks that text() and
// what() both return that text, and returns what was written to stderr.
std::string failure_report(const std::string& text) {
    testing::internal::CaptureStderr();
    try {
        MF_CHECK(false, text);
    } catch (const InternalFailure& failure) {
        EXPECT_EQ(failure.text(), text);
        EXPECT_STREQ(failure.what(), text.c_str());
    }
    return testing::internal::GetCapturedStderr();
}

// The note naming MORVELAN_FILTER_BACKTRACE=1 is expected only in the first report, so this test
// relies on no earlier MF_CHECK failure in the same process.
TEST(InternalFailure, ReportNamesThreadLocationAndTextWithNoteOnFirstFailureOnly) {
    const std::string first = failure_report("first text");
    EXPECT_NE(first.find("thread '<unnamed>' ("), std::string::npos) << first;
    EXPECT_NE(first.find("tests/engine/platform/internal_failure_test.cpp:"), std::string::npos) << first;
    EXPECT_NE(first.find("first text"), std::string::npos);
    EXPECT_NE(first.find("MORVELAN_FILTER_BACKTRACE=1"), std::string::npos);

    const std::string second = failure_report("second text");
    EXPECT_NE(second.find("second text"), std::string::npos);
    EXPECT_EQ(second.find("MORVELAN_FILTER_BACKTRACE"), std::string::npos) << second;
}

TEST(InternalFailure, PassingCheckDoesNothing) {
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(MF_CHECK(1 + 1 == 2, "never"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(InternalFailure, BacktraceOnRequest) {
    // The third argument overwrites any existing value; the variable is removed again before the
    // check so later tests run without it.
    setenv("MORVELAN_FILTER_BACKTRACE", "1", 1);
    const std::string report = failure_report("with backtrace");
    unsetenv("MORVELAN_FILTER_BACKTRACE");
    EXPECT_NE(report.find("stack backtrace:"), std::string::npos) << report;
}

}  // namespace
}  // namespace morvelan
