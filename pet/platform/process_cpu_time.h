// The processor time a running child has used so far, as the kernel counts
// it: how far a child got, which the clock cannot say on a busy machine.
#pragma once

#include <optional>

#include <sys/types.h>

namespace pet::platform {

// User plus system seconds of every thread of the process (not of its own
// children); nothing once it has been reaped or when the kernel does not
// tell.
std::optional<double> process_cpu_seconds(pid_t pid);

// User plus system seconds of the calling thread.
double current_thread_cpu_seconds();

}  // namespace pet::platform
