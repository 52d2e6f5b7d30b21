// Ending FFmpeg decoder children for certain, and the serialised first
// lookup of the FFmpeg executable.
#pragma once

#include <memory>

#include "pet/platform/spawned_process.h"

namespace pet::media {

inline constexpr double PROC_TERMINATE_TIMEOUT_S = 0.5;
inline constexpr double PROC_LOCK_ACQUIRE_TIMEOUT_S = 0.2;

// Terminates the process, waits 0.5 s, kills it, waits 0.5 s more. True
// when it is confirmed gone (a null or already ended process counts);
// false, with a warning, when it survives. Only the process itself is
// ended, not what it may have started.
bool terminate_proc(const std::shared_ptr<platform::SpawnedProcess>& process);

// Nothing when the locator is unavailable or the session is ending; else
// the locator's answer is made known once, whichever thread asks first.
void ensure_ffmpeg_exe();

}  // namespace pet::media
