#include "pet/platform/process_liveness.h"

#include <csignal>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>

#include <sys/types.h>
#include <unistd.h>

namespace pet::platform {

namespace {

bool valid_pid(long long pid) {
    // A pid read from a file must not wrap into 0 or a negative value:
    // kill() would then probe a process group or every process.
    return pid > 0 && pid <= std::numeric_limits<pid_t>::max();
}

}  // namespace

bool pid_alive(long long pid) {
    if (!valid_pid(pid)) {
        return false;
    }
    return ::kill(static_cast<pid_t>(pid), 0) == 0;
}

std::optional<std::filesystem::path> process_program(long long pid) {
    if (!valid_pid(pid)) {
        return std::nullopt;
    }
    std::error_code error;
    std::string target =
        std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error).string();
    if (error || target.empty()) {
        return std::nullopt;
    }
    // The kernel marks a program file that was replaced or removed since.
    constexpr std::string_view DELETED = " (deleted)";
    if (target.ends_with(DELETED)) {
        target.resize(target.size() - DELETED.size());
    }
    return std::filesystem::path(target);
}

bool pid_runs_this_program(long long pid) {
    if (!pid_alive(pid)) {
        return false;
    }
    const auto program = process_program(pid);
    return program && program == process_program(::getpid());
}

}  // namespace pet::platform
