#include "pet/platform/process_liveness.h"

#include <cerrno>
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

Liveness liveness_from_probe(int result, int error_number) {
    if (result == 0) {
        return Liveness::Alive;
    }
    return error_number == ESRCH ? Liveness::Dead : Liveness::Unknown;
}

Liveness process_liveness(long long pid, int* error_number) {
    if (error_number) {
        *error_number = 0;
    }
    if (pid <= 0) {
        return Liveness::Unknown;
    }
    if (pid > std::numeric_limits<pid_t>::max()) {
        return Liveness::Dead;
    }
    const int result = ::kill(static_cast<pid_t>(pid), 0);
    const int error = result == 0 ? 0 : errno;
    if (error_number) {
        *error_number = error;
    }
    return liveness_from_probe(result, error);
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
