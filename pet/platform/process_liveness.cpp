#include "pet/platform/process_liveness.h"

#include <csignal>
#include <limits>

#include <sys/types.h>

namespace pet::platform {

bool pid_alive(long long pid) {
    // A pid read from a file must not wrap into 0 or a negative value:
    // kill() would then probe a process group or every process.
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) {
        return false;
    }
    return ::kill(static_cast<pid_t>(pid), 0) == 0;
}

}  // namespace pet::platform
