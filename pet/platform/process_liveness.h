// Whether a process is still running: the operating system's answer, for
// coordination files that name the process that wrote them.
#pragma once

#include <filesystem>
#include <optional>

namespace pet::platform {

// False for a pid of 0 or less and for values that are not a process id of
// this system. Otherwise probes with signal 0: a process that the probe may
// not signal (another user's) counts as not alive, as does one that is gone.
bool pid_alive(long long pid);

// The program file a running process was started from; nothing when the
// process is gone or its file cannot be read (another user's process). A
// program file replaced since the start still names its path.
std::optional<std::filesystem::path> process_program(long long pid);

// Alive and started from the same program file as this process. A pid
// recycled by another program after a pet died is not one of ours.
bool pid_runs_this_program(long long pid);

}  // namespace pet::platform
