// The command line of the one program file: which process kind it starts,
// and the checks of the options those kinds take. Pure functions over the
// argument list, so the routing happens before any window, media or shell
// code is touched.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pet::app {

using Arguments = std::vector<std::string>;

enum class ProcessKind { Pet, Settings, OcrWorker, UninstallCleanup };

// The first of --uninstall-cleanup, --settings, --ocr-worker present
// anywhere in the arguments decides; without any of them a pet process.
// arguments[0] is the program and never counts as an option.
ProcessKind route_process_kind(const Arguments& arguments);

// The argument right after the first occurrence of `option`: nothing when
// the option is absent or is the last argument.
std::optional<std::string> option_value(const Arguments& arguments, std::string_view option);

bool has_option(const Arguments& arguments, std::string_view option);

// The outcome of a check: the accepted value, or the log line that explains
// why the process ends with 1.
template <typename T>
struct OptionCheck {
    std::optional<T> value;
    std::string error;
    bool ok() const { return value.has_value(); }
};

// --slot of the pet process: 0 when absent; a missing value, a value that is
// not a whole number and one outside 0..128 are refused, each with its own
// log line.
OptionCheck<int> check_slot_option(const Arguments& arguments);

// --instance of the settings process, stripped of blanks: "" (absent, last
// argument or blank: the main identity) or a canonical "slot-N" with N in
// 0..128. Anything else is refused: the identity names a file of the data
// directory, so text such as "../x" must never reach the configuration.
OptionCheck<std::string> check_instance_option(const Arguments& arguments);
// The same rule for an identity from elsewhere (KYV_PET_INSTANCE); `source`
// names it in the refusal.
OptionCheck<std::string> check_instance_identity(std::string_view value, std::string_view source);

// --settings-page stripped of blanks; "" when absent, last or blank.
std::string settings_page_option(const Arguments& arguments);

}  // namespace pet::app
