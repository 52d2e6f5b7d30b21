#include "tests/support/sanitizer.h"

#include <algorithm>
#include <array>

namespace pet::testing {
namespace {

// The first line of each kind of report. A UBSan finding is one
// "file:line:col: runtime error: ..." line with no header.
constexpr std::array<std::string_view, 6> REPORT_OPENINGS{
    "ERROR: AddressSanitizer",  "ERROR: LeakSanitizer",   "runtime error:",
    "WARNING: ThreadSanitizer", "ERROR: ThreadSanitizer", "ERROR: UndefinedBehaviorSanitizer",
};

}  // namespace

std::string sanitizer_report_in(std::string_view output) {
    std::size_t first = std::string_view::npos;
    for (const std::string_view opening : REPORT_OPENINGS) {
        first = std::min(first, output.find(opening));
    }
    if (first == std::string_view::npos) {
        return {};
    }
    const std::size_t line_start = output.rfind('\n', first);
    return std::string(output.substr(line_start == std::string_view::npos ? 0 : line_start + 1));
}

}  // namespace pet::testing

// Options for every test process, its re-executed children included, however
// it is started (ctest, its test listing, or by hand). They sit in this file
// because the child-process helper, which every test main links, uses
// sanitizer_report_in: the linker then always takes this object along. ASAN_OPTIONS and the
// like in the environment still override them one by one.
//
// A report ends the process with a non-zero code. Leak checking stays on
// (the default): a test binary that leaks is a finding, and the children,
// which return from main, are checked too.
extern "C" {

// Called by the runtimes; unused in a build without sanitizers.
[[gnu::used]] const char* __asan_default_options() {
    // Without intercept_tls_get_addr: the leak check's walk over the dynamic
    // thread-local blocks of a thread that has already ended reads a stale
    // range on this glibc and crashes the checker itself at exit.
    return "halt_on_error=1:exitcode=1:detect_leaks=1:check_initialization_order=1:"
           "strict_init_order=1:intercept_tls_get_addr=0";
}

// The D-Bus library keeps its shared connection's buffers for the life of the
// process and frees them in no exit path; every other leak is a finding.
[[gnu::used]] const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}

// A race is reported and the process goes on to its end, then exits with
// 66; Qt's and the system libraries' own races are suppressed by name (the
// file lists them), never a frame of ours.
[[gnu::used]] const char* __tsan_default_options() {
    return "second_deadlock_stack=1:suppressions=" PET_TSAN_SUPPRESSIONS;
}

[[gnu::used]] const char* __ubsan_default_options() {
    // Without a stack the report names only the line that went wrong, not
    // the caller that handed it the bad value.
    return "halt_on_error=1:print_stacktrace=1";
}

}  // extern "C"
