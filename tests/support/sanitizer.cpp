#include "tests/support/sanitizer.h"

#include <algorithm>
#include <array>

#include "pet/app/sanitizer_options.h"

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
// The children, which return from main, are leak-checked too.
extern "C" {

// Called by the runtimes; unused in a build without sanitizers.
[[gnu::used]] const char* __asan_default_options() {
    return pet::ASAN_DEFAULT_OPTIONS;
}

[[gnu::used]] const char* __lsan_default_suppressions() {
    return pet::LSAN_DEFAULT_SUPPRESSIONS;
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
