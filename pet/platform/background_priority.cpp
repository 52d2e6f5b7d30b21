#include "pet/platform/background_priority.h"

#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "pet/platform/background_priority_linux.h"

namespace pet::platform {

bool run_thread_in_background() {
    // Both calls take 0 as the calling thread, not the whole process: the
    // GUI thread and the prefetch threads keep their class.
    const sched_param none{};
    const bool cpu = ::sched_setscheduler(0, SCHED_IDLE, &none) == 0;
    const bool io = ::syscall(SYS_ioprio_set, IOPRIO_WHO_PROCESS_VALUE, 0, IOPRIO_IDLE_VALUE) == 0;
    return cpu || io;
}

}  // namespace pet::platform
