// Frame 0 of a WebM clip decoded ahead of time, so that switching to an
// animation can show its first frame at once.
#include <algorithm>

#include "pet/base/logging.h"
#include "pet/base/mem_debug.h"
#include "pet/base/perf_stats.h"
#include "pet/media/decoder_process.h"
#include "pet/media/ffmpeg_decoder.h"
#include "pet/media/ffmpeg_locator.h"
#include "pet/media/orphan_clip_registry.h"
#include "pet/media/session_gate.h"
#include "pet/media/shared_first_frames.h"
#include "pet/media/spawn_funnel.h"
#include "pet/media/webm_core.h"

namespace pet::media {

QImage WebMCore::first_image() {
    std::lock_guard guard(first->lock);
    return first->image;
}

std::vector<EvictionDecision> WebMCore::store_first_frame_locked(const QImage& image) {
    if (image.isNull() || !first->image.isNull()) {
        return {};
    }
    first->set_image_locked(image);
    SharedFirstFrames::instance().share_first_frame(path, image);
    return FirstFrameRegistry::instance().touch(first, first->bytes.load());
}

void WebMCore::warm_first_frame() {
    if (cleaned.load() || !FfmpegLocator::instance().available()) {
        return;
    }
    std::vector<EvictionDecision> victims;
    {
        // A warm never queues behind another decode of this clip.
        std::unique_lock hold(first->lock, std::try_to_lock);
        if (!hold.owns_lock() || !first->image.isNull()) {
            return;
        }
        const unsigned long long claimed = first_frame_gen.load();
        const QImage image = decode_first_qimage(claimed);
        if (first_frame_gen.load() == claimed) {
            victims = store_first_frame_locked(image);
        }
    }
    FirstFrameRegistry::evict(victims);
}

QImage WebMCore::decode_first_qimage(unsigned long long claimed) {
    if (!FfmpegLocator::instance().available() || session_ending()) {
        return {};
    }
    QImage shared = SharedFirstFrames::instance().shared_first_frame(path);
    if (!shared.isNull()) {
        return shared;
    }
    ensure_ffmpeg_exe();
    if (session_ending()) {
        return {};
    }
    const auto stale = [this, claimed] {
        return cleaned.load() || first_frame_gen.load() != claimed;
    };
    std::shared_ptr<platform::SpawnedProcess> recorded;
    std::unique_ptr<FfmpegDecoder> decoder;
    QImage result;
    const bool timed = perfstats::ENABLED.load(std::memory_order_relaxed);
    const double began = timed ? perfstats::clock() : 0.0;
    try {
        {
            SpawnCapture scope([&](const std::shared_ptr<platform::SpawnedProcess>& child,
                                   const std::vector<std::string>& argv) {
                if (std::find(argv.begin(), argv.end(), "-i") == argv.end()) {
                    return;
                }
                recorded = child;
                bool kill_now = false;
                {
                    std::lock_guard guard(reader_lock);
                    kill_now = stale();
                    if (!kill_now) {
                        first_frame_procs.push_back(child);
                    }
                }
                if (kill_now) {
                    terminate_proc(child);
                }
            });
            decoder = std::make_unique<FfmpegDecoder>(FfmpegLocator::instance().ffmpeg(), path,
                                                      ffmpeg_input_params());
        }
        const StreamHeader header = decoder->read_header(stale);
        const std::optional<QByteArray> frame = decoder->next_frame(stale);
        if (timed) {
            perfstats::time("webm.first_frame", perfstats::clock() - began);
        }
        if (!stale()) {
            take_header(header.fps, header.duration);
            if (!frame) {
                throw std::runtime_error("没有解出帧");
            }
            if (frame->size() != WEBM_FRAME_BYTES) {
                log::warning(QString("webm 首帧长度异常 %1: got=%2 expect=%3")
                                 .arg(QString::fromStdString(path_text))
                                 .arg(frame->size())
                                 .arg(WEBM_FRAME_BYTES)
                                 .toStdString());
            } else {
                const QImage wrapped(reinterpret_cast<const uchar*>(frame->constData()), CANVAS_W,
                                     CANVAS_H, CANVAS_W * 4, QImage::Format_RGBA8888);
                if (wrapped.isNull()) {
                    log::warning("webm 首帧图像为空 " + path_text + ": 640x360");
                } else {
                    result = wrapped.copy();
                }
            }
        }
    } catch (const std::exception& error) {
        log::warning("webm 首帧解码失败 " + path_text + ": " + error.what());
        result = QImage();
    }
    if (recorded) {
        if (mem_debug::ENABLED.load(std::memory_order_relaxed)) {
            mem_debug::bump("ff_done");
        }
        std::lock_guard guard(reader_lock);
        std::erase(first_frame_procs, recorded);
    }
    if (decoder) {
        std::lock_guard guard(ff_proc_lock);
        terminate_proc(decoder->process());
        decoder->close();
    }
    return result;
}

void WebMCore::cancel_first_frame_warm() {
    std::vector<std::shared_ptr<platform::SpawnedProcess>> procs;
    {
        std::lock_guard guard(reader_lock);
        first_frame_gen.fetch_add(1);
        procs.swap(first_frame_procs);
    }
    for (const auto& proc : procs) {
        std::unique_lock hold(ff_proc_lock, std::defer_lock);
        bool confirmed = false;
        if (hold.try_lock_for(std::chrono::duration<double>(PROC_LOCK_ACQUIRE_TIMEOUT_S))) {
            confirmed = terminate_proc(proc);
            hold.unlock();
        }
        if (!confirmed) {
            track_unconfirmed(proc);
        }
    }
}

}  // namespace pet::media
