// The I/O priority values of the Linux ioprio_set call, which glibc does not
// declare (linux/ioprio.h is not on every system that has the call).
#pragma once

namespace pet::platform {

inline constexpr int IOPRIO_WHO_PROCESS_VALUE = 1;
inline constexpr int IOPRIO_CLASS_IDLE_VALUE = 3;
inline constexpr int IOPRIO_CLASS_SHIFT_VALUE = 13;
inline constexpr int IOPRIO_IDLE_VALUE = IOPRIO_CLASS_IDLE_VALUE << IOPRIO_CLASS_SHIFT_VALUE;

}  // namespace pet::platform
