#include "pet/media/decoder_session.h"

#include <chrono>
#include <utility>

#include "pet/base/mem_debug.h"
#include "pet/media/decoder_process.h"

namespace pet::media {

namespace {

// After its output ended a decoder exits at once; a longer wait means a
// child that hangs on, which is not read as a failure of its own.
constexpr double EXIT_STATUS_WAIT_S = 2.0;
constexpr double EXIT_STATUS_SLICE_S = 0.02;

}  // namespace

void DecoderEndLock::lock() {
    std::unique_lock guard(mutex_);
    released_.wait(guard, [this] { return !held_; });
    held_ = true;
}

void DecoderEndLock::unlock() {
    {
        std::lock_guard guard(mutex_);
        held_ = false;
    }
    released_.notify_one();
}

bool DecoderEndLock::try_lock_for(double seconds) {
    std::unique_lock guard(mutex_);
    if (!released_.wait_for(guard, std::chrono::duration<double>(seconds),
                            [this] { return !held_; })) {
        return false;
    }
    held_ = true;
    return true;
}

DecoderSession::DecoderSession(const std::filesystem::path& ffmpeg,
                               const std::filesystem::path& video,
                               const std::vector<std::string>& input_options, StopFn stopped,
                               DecoderRecord record, DecoderEndLock& end_lock)
    // A decode replaced while its start waits behind others never starts.
    : decoder_(ffmpeg, video, input_options, stopped),
      stopped_(std::move(stopped)),
      record_(std::move(record)),
      end_lock_(end_lock) {
    adopted_ = !record_.adopt || record_.adopt(decoder_.process());
    if (!adopted_) {
        end();
    }
}

DecoderSession::~DecoderSession() {
    end();
}

StreamHeader DecoderSession::read_header() {
    if (ended_) {
        return {};
    }
    return decoder_.read_header(stopped_);
}

std::optional<QByteArray> DecoderSession::next_frame() {
    if (ended_) {
        return std::nullopt;
    }
    return decoder_.next_frame(stopped_);
}

std::optional<std::string> DecoderSession::failure(long long frames_read) {
    std::optional<int> status;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(EXIT_STATUS_WAIT_S);
    while (!status && std::chrono::steady_clock::now() < deadline) {
        if (stopped_ && stopped_()) {
            return std::nullopt;
        }
        status = process()->wait_for(EXIT_STATUS_SLICE_S);
    }
    const std::string said = decoder_.last_message();
    const std::string detail = said.empty() ? "" : "（" + said + "）";
    if (status && *status != 0) {
        return "ffmpeg 退出码 " + std::to_string(*status) + detail;
    }
    if (frames_read == 0) {
        return "没有解出帧" + detail;
    }
    return std::nullopt;
}

void DecoderSession::end() {
    if (ended_) {
        return;
    }
    ended_ = true;
    const ProcessPtr& child = decoder_.process();
    bool confirmed = false;
    {
        std::lock_guard guard(end_lock_);
        if (mem_debug::ENABLED.load(std::memory_order_relaxed)) {
            mem_debug::bump("ff_done");
        }
        confirmed = terminate_proc(child);
        decoder_.close();
    }
    if (!confirmed && record_.keep_unconfirmed) {
        record_.keep_unconfirmed(child);
    }
    if (adopted_ && record_.release) {
        record_.release(child);
    }
}

bool end_decoder_elsewhere(const ProcessPtr& process, DecoderEndLock& end_lock, bool confirm) {
    if (!process) {
        return true;
    }
    if (!end_lock.try_lock_for(PROC_LOCK_ACQUIRE_TIMEOUT_S)) {
        return false;  // its session is ending it
    }
    std::lock_guard hold(end_lock, std::adopt_lock);
    if (confirm) {
        return terminate_proc(process);
    }
    try {
        if (process->running()) {
            process->terminate();
        }
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace pet::media
