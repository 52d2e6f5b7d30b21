#include "pet/media/decoder_process.h"

#include <mutex>
#include <string>

#include "pet/base/logging.h"
#include "pet/media/ffmpeg_locator.h"
#include "pet/media/session_gate.h"

namespace pet::media {

bool terminate_proc(const std::shared_ptr<platform::SpawnedProcess>& process) {
    if (!process) {
        return true;
    }
    try {
        if (process->poll()) {
            return true;
        }
        process->terminate();
        if (process->wait_for(PROC_TERMINATE_TIMEOUT_S)) {
            return true;
        }
        process->kill();
        if (process->wait_for(PROC_TERMINATE_TIMEOUT_S)) {
            return true;
        }
        log::warning("ffmpeg 进程 terminate+kill 后仍存活（保留句柄供 sweep 重试）: pid=" +
                     std::to_string(process->pid()));
    } catch (...) {
        // Counts as not confirmed.
    }
    return false;
}

void ensure_ffmpeg_exe() {
    if (session_ending()) {
        return;
    }
    static std::mutex lookup_lock;
    std::lock_guard guard(lookup_lock);
    try {
        (void)FfmpegLocator::instance().available();
    } catch (...) {
        // The locator reports unavailability itself; nothing to add here.
    }
}

}  // namespace pet::media
