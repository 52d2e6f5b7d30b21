// Whether a process is still running: the operating system's answer, for
// coordination files that name the process that wrote them.
#pragma once

namespace pet::platform {

// False for a pid of 0 or less and for values that are not a process id of
// this system. Otherwise probes with signal 0: a process that the probe may
// not signal (another user's) counts as not alive, as does one that is gone.
bool pid_alive(long long pid);

}  // namespace pet::platform
