// Whether a process is still running: the operating system's answer, for
// coordination files that name the process that wrote them.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>

namespace pet::platform {

// False for a pid of 0 or less and for values that are not a process id of
// this system. Otherwise probes with signal 0: a process that the probe may
// not signal (another user's) counts as not alive, as does one that is gone.
bool pid_alive(long long pid);

// A probe's answer where only a definite "gone" may retire or delete what
// the process left behind: a process we may not signal is no proof of
// death, so it gives no verdict.
enum class Liveness { Alive, Dead, Unknown };

// Signal 0 to the process. 0 or less gives Unknown (no process is named);
// a value beyond the process-id type gives Dead (no process can have it).
// `error_number`, when given, receives the probe's errno (0 on success).
Liveness process_liveness(long long pid, int* error_number = nullptr);

// The verdict of one signal-0 probe: its return code and errno.
Liveness liveness_from_probe(int result, int error_number);

// A liveness probe that tests replace (the suite runs as root and never
// meets a process it may not signal).
using LivenessProbe = std::function<Liveness(long long pid)>;

// The program file a running process was started from; nothing when the
// process is gone or its file cannot be read (another user's process). A
// program file replaced since the start still names its path.
std::optional<std::filesystem::path> process_program(long long pid);

// Alive and started from the same program file as this process. A pid
// recycled by another program after a pet died is not one of ours.
bool pid_runs_this_program(long long pid);

}  // namespace pet::platform
