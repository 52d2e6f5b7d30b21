// The reader thread of a WebM play: runs the decoder (or takes frames from
// a fan-out feed), stamps each frame with its source index and feeds the
// play's queue; at a loop end of a looping decoder it delivers the end of
// the play and waits briefly for the clip to be started again.
#include <algorithm>
#include <cmath>
#include <exception>
#include <thread>

#include "pet/base/logging.h"
#include "pet/base/mem_debug.h"
#include "pet/base/perf_stats.h"
#include "pet/media/decoder_process.h"
#include "pet/media/ffmpeg_decoder.h"
#include "pet/media/ffmpeg_locator.h"
#include "pet/media/session_gate.h"
#include "pet/media/spawn_funnel.h"
#include "pet/media/webm_core.h"

namespace pet::media {

namespace {

bool has_input_option(const std::vector<std::string>& argv) {
    return std::find(argv.begin(), argv.end(), "-i") != argv.end();
}

void sleep_s(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

bool perf_on() {
    return perfstats::ENABLED.load(std::memory_order_relaxed);
}

bool mem_debug_on() {
    return mem_debug::ENABLED.load(std::memory_order_relaxed);
}

// One attempt of ENQUEUE_WAIT_S; a full queue drops the item.
void put_or_drop(FrameQueue& queue, QueueItem item) {
    if (!queue.put(std::move(item), ENQUEUE_WAIT_S) && perf_on()) {
        perfstats::note("webm.queue_drop");
    }
}

}  // namespace

bool WebMCore::reader_stopped(const ReaderPlay& play) const {
    return play.stop->is_set() || generation.load() != play.generation;
}

void WebMCore::run_reader(const ReaderPlay& play) {
    if (reader_stopped(play)) {
        return;
    }
    if (session_ending()) {
        log::info("会话结束中，reader 拒绝拉起 ffmpeg: " + path_text);
        return;
    }
    if (feed_source()) {
        if (run_feed_reader(play)) {
            std::lock_guard guard(reader_lock);
            if (thread.get() == play.self) {
                thread.reset();
            }
            return;
        }
        if (reader_stopped(play)) {
            return;
        }
        play.queue->drain();  // feed frames never mix with local ones
        log::info("fan-out feed 回退本地解码（帧 0 起播）: " + path_text);
    }
    run_local_reader(play);
}

void WebMCore::take_header(double header_fps, double header_duration) {
    if (header_fps > 0) {
        fps.store(header_fps);
    }
    if (header_duration > 0) {
        duration.store(header_duration);
    }
    const double f = fps.load();
    const double d = duration.load();
    if (frame_count.load() <= 0 && f > 0 && d > 0) {
        frame_count.store(static_cast<long long>(std::nearbyint(f * d)));
    }
}

bool WebMCore::put_throttled(const ReaderPlay& play, QueueItem item) {
    while (!reader_stopped(play)) {
        if (play.queue->put(item, ENQUEUE_WAIT_S)) {
            return true;
        }
    }
    return false;
}

void WebMCore::run_local_reader(const ReaderPlay& play) {
    const auto stopped = [this, &play] { return reader_stopped(play); };
    if (stopped()) {
        return;
    }
    ensure_ffmpeg_exe();
    if (stopped()) {
        return;
    }
    if (session_ending()) {
        log::info("会话结束中，本地 reader 拒绝拉起 ffmpeg: " + path_text);
        return;
    }
    const long long loop_n = frame_count_exact.load() ? std::max(0LL, frame_count.load()) : 0;
    const std::vector<std::string> input_options =
        loop_n > 0 ? looping_input_params(play.speed) : ffmpeg_input_params();
    reader_born_at.store(monotonic_now());
    reader_loops.store(0);
    if (session_ending()) {
        return;
    }

    std::shared_ptr<platform::SpawnedProcess> proc;
    std::unique_ptr<FfmpegDecoder> decoder;
    // Makes `candidate` the play's decoder unless the play was stopped or
    // replaced meanwhile; then it is ended at once.
    const auto adopt = [this, &play,
                        &proc](const std::shared_ptr<platform::SpawnedProcess>& candidate) {
        bool stale = false;
        {
            std::lock_guard guard(reader_lock);
            stale = reader_stopped(play);
            if (!stale) {
                reader_proc = candidate;
            }
        }
        if (stale) {
            terminate_proc(candidate);
        }
        return !stale;
    };
    try {
        {
            SpawnCapture scope([&](const std::shared_ptr<platform::SpawnedProcess>& child,
                                   const std::vector<std::string>& argv) {
                if (has_input_option(argv)) {
                    proc = child;
                    adopt(child);
                }
            });
            decoder = std::make_unique<FfmpegDecoder>(FfmpegLocator::instance().ffmpeg(), path,
                                                      input_options);
            if (!proc) {
                proc = scope.process();
            }
            const StreamHeader header = decoder->read_header(stopped);
            if (!adopt(proc) || stopped()) {
                throw std::runtime_error("stopped");
            }
            take_header(header.fps, header.duration);
        }

        bool ended_by_boundary = false;
        long long counter = 0;
        while (!stopped()) {
            const bool timed = perf_on();
            const double decode_began = timed ? perfstats::clock() : 0.0;
            std::optional<QByteArray> frame = decoder->next_frame(stopped);
            if (!frame) {
                break;
            }
            if (timed) {
                perfstats::time("webm.decode", perfstats::clock() - decode_began);
            }
            if (mem_debug_on()) {
                mem_debug::bump("frames_dec");
            }
            if (stopped()) {
                break;
            }
            const int index = static_cast<int>(loop_n > 0 ? counter % loop_n : counter);
            if (const auto sink = publish_sink()) {
                try {
                    sink->on_frame(*frame, index);
                } catch (...) {
                    // A subscriber's failure never stops this play.
                }
            }
            QueueItem item{false, std::move(*frame), index};
            const bool throttled = throttle_divisor.load() > 1 || paused.load();
            const double wait_began = timed ? perfstats::clock() : 0.0;
            if (throttled) {
                if (!put_throttled(play, std::move(item))) {
                    break;
                }
            } else {
                // A dropped frame keeps its timeline slot.
                put_or_drop(*play.queue, std::move(item));
            }
            if (timed) {
                perfstats::time("webm.queue_wait", perfstats::clock() - wait_began);
            }
            ++counter;
            if (loop_n > 0 && index == loop_n - 1 && !stopped() && !loop_boundary(play)) {
                ended_by_boundary = true;
                break;
            }
        }
        if (!ended_by_boundary && !stopped()) {
            put_end_marker(play);
        }
    } catch (const std::exception& error) {
        if (!stopped()) {
            log::error("webm 解码失败: " + path_text + ": " + error.what());
            report_error(QString::fromUtf8(error.what()));
            put_end_marker(play);
        }
    } catch (...) {
        if (!stopped()) {
            log::error("webm 解码失败: " + path_text + ": 未知错误");
            report_error(QStringLiteral("未知错误"));
            put_end_marker(play);
        }
    }

    {
        std::lock_guard guard(reader_lock);
        if (proc && reader_proc == proc) {
            reader_proc.reset();
        }
        if (thread.get() == play.self) {
            thread.reset();
        }
    }
    std::lock_guard guard(proc_lock);
    if (mem_debug_on()) {
        mem_debug::bump("ff_done");
    }
    terminate_proc(proc);
    if (decoder) {
        decoder->close();
    }
}

bool WebMCore::put_end_marker(const ReaderPlay& play) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(END_MARKER_PUT_TIMEOUT_S);
    while (!reader_stopped(play)) {
        const double left =
            std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            log::warning("webm 结束标记放入超时放弃（队列持续满）: " + path_text);
            return false;
        }
        if (play.queue->put(QueueItem::end_marker(), std::min(END_MARKER_PUT_SLICE_S, left))) {
            return true;
        }
    }
    return false;
}

bool WebMCore::recycle_due() const {
    const double limit = recycle_seconds.load();
    const double born = reader_born_at.load();
    return limit > 0 && born > 0 && monotonic_now() - born >= limit;
}

bool WebMCore::loop_boundary(const ReaderPlay& play) {
    reader_loops.fetch_add(1);
    bool delivered = false;
    {
        std::lock_guard guard(loop_lock);
        if (rearm_pending.load()) {
            rearm_pending.store(false);
            loop_gate.clear();
            loop_ack.set();
            return true;
        }
        delivered = put_end_marker(play);
        boundary_marker_pending.store(delivered);
        if (delivered && !reader_stopped(play) && recycle_due()) {
            reader_parked.store(false);
            log::info(QString("webm 圈边界回收 ffmpeg（age=%1s loops=%2）: %3")
                          .arg(monotonic_now() - reader_born_at.load(), 0, 'f', 1)
                          .arg(reader_loops.load())
                          .arg(QString::fromStdString(path_text))
                          .toStdString());
            if (perf_on()) {
                perfstats::note("ffmpeg.recycle");
            }
            return false;
        }
    }
    if (reader_stopped(play) || !delivered) {
        return false;
    }
    reader_parked.store(true);
    const bool woken = loop_gate.wait_for(LOOP_REARM_GRACE_S);
    reader_parked.store(false);
    if (reader_stopped(play)) {
        return false;
    }
    if (!woken) {
        log::info("webm 圈边界宽限期满未续圈，reader 退出: " + path_text);
        soft_parked.store(false);
        return false;
    }
    loop_gate.clear();
    std::lock_guard guard(loop_lock);
    loop_ack.set();
    return true;
}

bool WebMCore::run_feed_reader(const ReaderPlay& play) {
    const std::shared_ptr<FeedSource> feed = feed_source();
    const int budget_ms = feed->budget_ms() > 0 ? feed->budget_ms() : SUBSCRIBE_BUDGET_MS;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(1, budget_ms));
    while (!feed->ready() && std::chrono::steady_clock::now() < deadline) {
        if (reader_stopped(play)) {
            feed->expire();
            return true;
        }
        sleep_s(FEED_GRANT_POLL_S);
    }
    if (reader_stopped(play)) {
        feed->expire();
        return true;
    }
    const std::shared_ptr<FeedSession> session = feed->ready() ? feed->result() : nullptr;
    if (!session) {
        feed->expire();
        log::info("fan-out feed 授权失败（deny/超时），回退本地解码: " + path_text);
        return false;
    }
    bool handled = true;
    try {
        while (!reader_stopped(play)) {
            FeedPoll got = session->poll();
            if (got.kind == "frame") {
                QueueItem item{false, std::move(got.frame), got.source_index};
                if (throttle_divisor.load() > 1 || paused.load()) {
                    if (put_throttled(play, std::move(item))) {
                        session->reset_stall();
                    }
                } else {
                    put_or_drop(*play.queue, std::move(item));
                }
            } else if (got.kind == "end") {
                put_end_marker(play);
                break;
            } else if (got.kind == "abort") {
                if (got.reason == "handover" || got.reason == "disband") {
                    log::info("fan-out " + got.reason + "（设计内），本地解码重启: " + path_text);
                } else {
                    log::warning("fan-out feed 断流/中止，回退本地解码: " + path_text);
                }
                handled = false;
                break;
            } else {
                sleep_s(FEED_EMPTY_POLL_S);
            }
        }
    } catch (...) {
        log::warning("fan-out feed 断流/中止，回退本地解码: " + path_text);
        handled = false;
    }
    try {
        session->close();
    } catch (...) {
    }
    return handled;
}

}  // namespace pet::media
