// Frame 0 of a WebM clip decoded ahead of time, so that switching to an
// animation can show its first frame at once.
#include <algorithm>

#include "pet/base/logging.h"
#include "pet/base/perf_stats.h"
#include "pet/media/decoded_frames.h"
#include "pet/media/decoder_process.h"
#include "pet/media/decoder_session.h"
#include "pet/media/ffmpeg_locator.h"
#include "pet/media/media_workers.h"
#include "pet/media/session_gate.h"
#include "pet/media/shared_first_frames.h"
#include "pet/media/webm_core.h"
#include "pet/media/webm_decode_flights.h"

namespace pet::media {

QImage WebMCore::first_image() {
    VisibleFrame part;
    {
        std::lock_guard guard(first_->lock);
        part = first_->frame;
    }
    // Rebuilt outside the lock, which a warm holds for its whole decode.
    return whole_frame(part);
}

std::vector<EvictionDecision> WebMCore::store_first_frame_locked(VisibleFrame part) {
    if (part.image.isNull() || first_->has_frame_locked()) {
        return {};
    }
    SharedFirstFrames::instance().share_first_part(path_, part);
    first_->set_frame_locked(std::move(part));
    return FirstFrameRegistry::instance().touch(first_, first_->bytes.load());
}

void WebMCore::offer_first_frame(const QImage& image) {
    std::vector<EvictionDecision> victims;
    {
        // The GUI thread never waits for a warm that holds the slot; and it
        // cuts the frame only for an empty slot, not at every pass.
        std::unique_lock hold(first_->lock, std::try_to_lock);
        if (hold.owns_lock() && !first_->has_frame_locked()) {
            victims = store_first_frame_locked(visible_part(image));
        }
    }
    FirstFrameRegistry::evict(victims);
}

void WebMCore::warm_first_frame() {
    if (cleaned_.load() || !FfmpegLocator::instance().available() || decode_held_back()) {
        return;
    }
    std::vector<EvictionDecision> victims;
    {
        // A warm never queues behind another decode of this clip.
        std::unique_lock hold(first_->lock, std::try_to_lock);
        if (!hold.owns_lock() || first_->has_frame_locked()) {
            return;
        }
        const unsigned long long claimed = first_frame_gen_.load();
        VisibleFrame part = decode_first_part(claimed);
        if (first_frame_gen_.load() == claimed) {
            victims = store_first_frame_locked(std::move(part));
        }
    }
    FirstFrameRegistry::evict(victims);
}

VisibleFrame WebMCore::decode_first_part(unsigned long long claimed) {
    if (!FfmpegLocator::instance().available() || session_ending()) {
        return {};
    }
    VisibleFrame shared = SharedFirstFrames::instance().shared_first_part(path_);
    if (!shared.image.isNull()) {
        return shared;
    }
    const auto stale = [this, claimed] {
        return cleaned_.load() || first_frame_gen_.load() != claimed;
    };
    // Another clip decodes this file's first frame: its frame reaches the
    // shared table, where this one takes it.
    const std::string flight_key = path_text_;
    if (!first_frame_flights().begin(flight_key)) {
        first_frame_flights().wait(flight_key, DECODE_FLIGHT_WAIT_S, stale);
        return SharedFirstFrames::instance().shared_first_part(path_);
    }
    const DecodeFlight flight(first_frame_flights(), flight_key);
    ensure_ffmpeg_exe();
    if (session_ending()) {
        return {};
    }
    // Recorded while it runs, so that a cancel ends it from the GUI thread.
    DecoderRecord record;
    record.adopt = [this, &stale](const ProcessPtr& child) {
        std::lock_guard guard(reader_lock_);
        if (stale()) {
            return false;
        }
        first_frame_procs_.push_back(child);
        return true;
    };
    record.release = [this](const ProcessPtr& child) {
        std::lock_guard guard(reader_lock_);
        std::erase(first_frame_procs_, child);
    };
    record.keep_unconfirmed = [this](ProcessPtr child) { track_unconfirmed(std::move(child)); };
    QImage result;
    const bool timed = perfstats::ENABLED.load(std::memory_order_relaxed);
    const double began = timed ? perfstats::clock() : 0.0;
    try {
        DecoderSession session(FfmpegLocator::instance().ffmpeg(), path_, ffmpeg_input_params(),
                               stale, std::move(record), ff_proc_lock_);
        if (!session.adopted()) {
            return {};
        }
        const StreamHeader header = session.read_header();
        const std::optional<QByteArray> frame = session.next_frame();
        if (timed) {
            perfstats::time("webm.first_frame", perfstats::clock() - began);
        }
        if (!stale()) {
            take_header(header.fps, header.duration);
            if (!frame) {
                throw std::runtime_error("没有解出帧");
            }
            // A frame of another size is the play's concern, not a failure.
            note_decode_success();
            if (frame->size() != WEBM_FRAME_BYTES) {
                log::warning(QString("webm 首帧长度异常 %1: got=%2 expect=%3")
                                 .arg(QString::fromStdString(path_text_))
                                 .arg(frame->size())
                                 .arg(WEBM_FRAME_BYTES)
                                 .toStdString());
            } else {
                const QImage wrapped(reinterpret_cast<const uchar*>(frame->constData()), CANVAS_W,
                                     CANVAS_H, CANVAS_W * 4, QImage::Format_RGBA8888);
                if (wrapped.isNull()) {
                    log::warning("webm 首帧图像为空 " + path_text_ + ": 640x360");
                } else {
                    result = wrapped.copy();
                }
            }
        }
    } catch (const std::exception& error) {
        if (!stale()) {
            log::warning("webm 首帧解码失败 " + path_text_ + ": " + error.what());
            note_decode_failure();
        }
        result = QImage();
    }
    // Cut once, so that the table and this clip hold the same pixels; shared
    // before the flight ends, so that the clips waiting on it find it.
    VisibleFrame part = visible_part(result);
    if (!part.image.isNull()) {
        SharedFirstFrames::instance().share_first_part(path_, part);
    }
    return part;
}

void WebMCore::cancel_warm() {
    std::shared_ptr<WorkerStop> meta_stop;
    {
        std::lock_guard guard(meta_lock_);
        meta_stop = warm_meta_stop_;
    }
    if (meta_stop) {
        meta_stop->request();
    }
    std::vector<std::shared_ptr<platform::SpawnedProcess>> procs;
    {
        std::lock_guard guard(reader_lock_);
        first_frame_gen_.fetch_add(1);
        procs.swap(first_frame_procs_);
    }
    for (const auto& proc : procs) {
        if (!end_decoder_elsewhere(proc, ff_proc_lock_, true)) {
            track_unconfirmed(proc);
        }
    }
}

}  // namespace pet::media
