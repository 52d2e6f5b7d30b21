// The child-process helper must fail a test on a child's sanitizer report
// even when the child exits 0, and must not swallow the child's diagnostics.
#include <unistd.h>
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/sanitizer.h"

namespace pet::testing {
namespace {

// The shape of a real report; written by hand, so nothing here is one. It
// has no SUMMARY line: in a sanitized build CTest fails a test whose output
// holds one, and the helper copies this text into the test's output.
const std::string FAKE_ASAN_REPORT =
    "==4242==ERROR: AddressSanitizer: heap-use-after-free on address 0x602000000010\n"
    "    #0 0x55d1 in fake_frame() fake.cpp:1\n";

void write_stderr(const std::string& text) {
    [[maybe_unused]] const ssize_t wrote = ::write(STDERR_FILENO, text.data(), text.size());
}

PET_TEST_CHILD(writes_stderr_then_exits) {
    write_stderr(args.at(0));
    return 0;
}

PET_TEST_CHILD(writes_stderr_then_waits) {
    write_stderr(args.at(0));
    for (;;) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
}

TEST(SanitizerReportIn, FindsEachKindOfReportFromItsFirstLine) {
    struct Case {
        std::string output;
        std::string report;
    };
    const Case cases[] = {
        {"日志一行\n" + FAKE_ASAN_REPORT, FAKE_ASAN_REPORT},
        {"==7==ERROR: LeakSanitizer: detected memory leaks\n",
         "==7==ERROR: LeakSanitizer: detected memory leaks\n"},
        {"a\npet/base/text.cpp:12:9: runtime error: signed integer overflow\n",
         "pet/base/text.cpp:12:9: runtime error: signed integer overflow\n"},
        {"WARNING: ThreadSanitizer: data race (pid=9)",
         "WARNING: ThreadSanitizer: data race (pid=9)"},
        {"==3==ERROR: UndefinedBehaviorSanitizer: SEGV on unknown address\n",
         "==3==ERROR: UndefinedBehaviorSanitizer: SEGV on unknown address\n"},
        {"", ""},
        {"ERROR: decoder failed\nstd::runtime_error thrown\nAddressSanitizer is on\n", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sanitizer_report_in(c.output), c.report) << c.output;
    }
}

TEST(ChildProcessReports, ReportOfAChildThatExitsZeroFailsTheTest) {
    EXPECT_NONFATAL_FAILURE(
        {
            auto child = ChildProcess::start("writes_stderr_then_exits", {FAKE_ASAN_REPORT});
            EXPECT_EQ(child.wait_for(60.0), 0);
        },
        "heap-use-after-free");
}

TEST(ChildProcessReports, ReportOfAChildKilledUnreapedFailsTheTest) {
    EXPECT_NONFATAL_FAILURE(
        {
            auto child = ChildProcess::start("writes_stderr_then_waits", {FAKE_ASAN_REPORT});
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (child.stderr_text().empty() && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            EXPECT_EQ(child.stderr_text(), FAKE_ASAN_REPORT);
        },  // the destructor kills, reaps and checks
        "heap-use-after-free");
}

TEST(ChildProcessReports, CleanStderrReachesTheTestsOutputAndPasses) {
    ::testing::internal::CaptureStderr();
    {
        auto child = ChildProcess::start("writes_stderr_then_exits", {"子进程的警告\n"});
        EXPECT_EQ(child.wait_for(60.0), 0);
    }
    const std::string relayed = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(relayed.find("子进程的警告\n"), std::string::npos) << relayed;
}

}  // namespace
}  // namespace pet::testing
