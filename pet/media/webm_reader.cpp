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
#include "pet/media/decoder_session.h"
#include "pet/media/ffmpeg_locator.h"
#include "pet/media/session_gate.h"
#include "pet/media/webm_core.h"

namespace pet::media {

namespace {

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
    return play.stop->is_set() || generation_.load() != play.generation;
}

void WebMCore::run_reader(const ReaderPlay& play) {
    if (reader_stopped(play)) {
        return;
    }
    if (session_ending()) {
        log::info("会话结束中，reader 拒绝拉起 ffmpeg: " + path_text_);
        return;
    }
    if (feed_source()) {
        if (run_feed_reader(play)) {
            return;
        }
        if (reader_stopped(play)) {
            return;
        }
        play.queue->drain();  // feed frames never mix with local ones
        log::info("fan-out feed 回退本地解码（帧 0 起播）: " + path_text_);
    }
    run_local_reader(play);
}

void WebMCore::take_header(double header_fps, double header_duration) {
    if (header_fps > 0) {
        fps_.store(header_fps);
    }
    if (header_duration > 0) {
        duration_.store(header_duration);
    }
    const double f = fps_.load();
    const double d = duration_.load();
    if (frame_count_.load() <= 0 && f > 0 && d > 0) {
        frame_count_.store(static_cast<long long>(std::nearbyint(f * d)));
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
        log::info("会话结束中，本地 reader 拒绝拉起 ffmpeg: " + path_text_);
        return;
    }
    const long long loop_n = frame_count_exact_.load() ? std::max(0LL, frame_count_.load()) : 0;
    const std::vector<std::string> input_options =
        loop_n > 0 ? looping_input_params(play.speed) : ffmpeg_input_params();
    reader_born_at_.store(monotonic_now());
    reader_loops_.store(0);
    if (session_ending()) {
        return;
    }

    // The decoder becomes the play's unless the play was stopped or
    // replaced meanwhile; the clip retires it with the thread.
    DecoderRecord record;
    record.adopt = [this, &play](const ProcessPtr& child) {
        std::lock_guard guard(reader_lock_);
        if (reader_stopped(play) || reader_.thread.get() != play.self) {
            return false;
        }
        reader_.proc = child;
        return true;
    };
    record.keep_unconfirmed = [this](ProcessPtr child) { track_unconfirmed(std::move(child)); };
    // Frames decoded in this play; a play that showed some still played.
    long long counter = 0;
    const auto fail = [this, &play, &counter](const std::string& why) {
        log::error("webm 解码失败: " + path_text_ + ": " + why);
        if (counter == 0) {
            note_decode_failure();
        }
        put_end_marker(play, QString::fromStdString(why));
    };
    try {
        DecoderSession session(FfmpegLocator::instance().ffmpeg(), path_, input_options, stopped,
                               std::move(record), proc_lock_);
        if (!session.adopted()) {
            return;
        }
        const StreamHeader header = session.read_header();
        if (stopped()) {
            return;
        }
        take_header(header.fps, header.duration);

        bool ended_by_boundary = false;
        while (!stopped()) {
            const bool timed = perf_on();
            const double decode_began = timed ? perfstats::clock() : 0.0;
            std::optional<QByteArray> frame = session.next_frame();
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
            if (counter == 0) {
                note_decode_success();
            }
            const int index = static_cast<int>(loop_n > 0 ? counter % loop_n : counter);
            if (const auto sink = publish_sink()) {
                try {
                    sink->on_frame(*frame, index);
                } catch (...) {
                    // A subscriber's failure never stops this play.
                }
            }
            QueueItem item{false, std::move(*frame), index, {}};
            const bool throttled = throttle_divisor_.load() > 1 || paused_.load();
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
        if (ended_by_boundary || stopped()) {
            return;
        }
        // A missing, truncated or foreign file ends the play all the same,
        // after its one report.
        if (const auto failure = session.failure(counter); failure && !stopped()) {
            fail(*failure);
        } else if (!stopped()) {
            put_end_marker(play);
        }
    } catch (const std::exception& error) {
        if (!stopped()) {
            fail(error.what());
        }
    } catch (...) {
        if (!stopped()) {
            fail("未知错误");
        }
    }
}

bool WebMCore::put_end_marker(const ReaderPlay& play, const QString& error) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(END_MARKER_PUT_TIMEOUT_S);
    while (!reader_stopped(play)) {
        const double left =
            std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            log::warning("webm 结束标记放入超时放弃（队列持续满）: " + path_text_);
            return false;
        }
        if (play.queue->put(QueueItem::end_marker(error), std::min(END_MARKER_PUT_SLICE_S, left))) {
            return true;
        }
    }
    return false;
}

bool WebMCore::recycle_due() const {
    const double limit = recycle_seconds_.load();
    const double born = reader_born_at_.load();
    return limit > 0 && born > 0 && monotonic_now() - born >= limit;
}

bool WebMCore::loop_boundary(const ReaderPlay& play) {
    reader_loops_.fetch_add(1);
    {
        std::lock_guard guard(loop_lock_);
        if (rearm_pending_.load()) {
            rearm_pending_.store(false);
            loop_gate_.clear();
            return true;
        }
        end_consumed_at_.store(0.0);
        const bool delivered = put_end_marker(play);
        boundary_marker_pending_.store(delivered);
        if (!delivered || reader_stopped(play)) {
            return false;
        }
        if (recycle_due()) {
            log::info(QString("webm 圈边界回收 ffmpeg（age=%1s loops=%2）: %3")
                          .arg(monotonic_now() - reader_born_at_.load(), 0, 'f', 1)
                          .arg(reader_loops_.load())
                          .arg(QString::fromStdString(path_text_))
                          .toStdString());
            if (perf_on()) {
                perfstats::note("ffmpeg.recycle");
            }
            return false;
        }
        // Under the lock: a re-arm finds the reader either waiting here or
        // gone, never on its way out.
        reader_parked_.store(true);
    }
    // In slices, so that a stop, the end reaching the screen, or a grace
    // changed meanwhile, is seen.
    const double parked_at = monotonic_now();
    while (!reader_stopped(play)) {
        const double left = rearm_deadline(parked_at) - monotonic_now();
        if (left <= 0 || loop_gate_.wait_for(std::min(left, LOOP_REARM_SLICE_S))) {
            break;
        }
    }
    std::lock_guard guard(loop_lock_);
    if (reader_stopped(play)) {
        return false;  // the stop has reset the loop state for the next play
    }
    reader_parked_.store(false);
    if (!loop_gate_.is_set()) {
        log::info("webm 圈边界宽限期满未续圈，reader 退出: " + path_text_);
        soft_parked_.store(false);
        return false;
    }
    loop_gate_.clear();
    return true;
}

double WebMCore::rearm_deadline(double parked_at) const {
    const double grace = rearm_grace_s_.load();
    // The marker is queued up to a queue's worth of frames before the play
    // ends on screen; the grace runs from there, so that this lead never
    // eats the caller's time to replay. A play that is never shown (its
    // clip paused) lets go after the end marker's own bound.
    const double consumed = end_consumed_at_.load();
    return consumed > 0 ? consumed + grace : parked_at + std::max(grace, END_MARKER_PUT_TIMEOUT_S);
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
        log::info("fan-out feed 授权失败（deny/超时），回退本地解码: " + path_text_);
        return false;
    }
    bool handled = true;
    // A fed play ends with the file's last frame, as a local play does: the
    // publisher may leave after its own last frame and never show the next
    // loop's first one, which would otherwise be the only end a feed sees.
    const int last_index =
        frame_count_exact_.load() ? static_cast<int>(frame_count_.load()) - 1 : -1;
    try {
        while (!reader_stopped(play)) {
            FeedPoll got = session->poll();
            if (got.kind == FeedKind::Frame) {
                const bool last = last_index >= 0 && got.source_index >= last_index;
                QueueItem item{false, std::move(got.frame), got.source_index, {}};
                if (throttle_divisor_.load() > 1 || paused_.load()) {
                    if (put_throttled(play, std::move(item))) {
                        session->reset_stall();
                    }
                } else {
                    put_or_drop(*play.queue, std::move(item));
                }
                if (last) {
                    put_end_marker(play);
                    break;
                }
            } else if (got.kind == FeedKind::End) {
                put_end_marker(play);
                break;
            } else if (got.kind == FeedKind::Abort) {
                if (got.reason == FeedAbortReason::Handover ||
                    got.reason == FeedAbortReason::Disband) {
                    log::info(std::string("fan-out ") + feed_abort_word(got.reason) +
                              "（设计内），本地解码重启: " + path_text_);
                } else {
                    log::warning("fan-out feed 断流/中止，回退本地解码: " + path_text_);
                }
                handled = false;
                break;
            } else {
                sleep_s(FEED_EMPTY_POLL_S);
            }
        }
    } catch (...) {
        log::warning("fan-out feed 断流/中止，回退本地解码: " + path_text_);
        handled = false;
    }
    try {
        session->close();
    } catch (...) {
    }
    return handled;
}

}  // namespace pet::media
