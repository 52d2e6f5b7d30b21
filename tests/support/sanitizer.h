// What the test binaries share with the sanitizers: the runtime options
// every test process starts with (defined in sanitizer.cpp, read by the
// runtime before main), and the recognition of a report in a process's
// output, for children whose report may not reach their exit code.
#pragma once

#include <string>
#include <string_view>

namespace pet::testing {

// The report in `output`, from the first line that opens a sanitizer report
// to the end; empty when there is none.
std::string sanitizer_report_in(std::string_view output);

}  // namespace pet::testing
