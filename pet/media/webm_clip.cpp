#include "pet/media/webm_clip.h"

#include <algorithm>
#include <cmath>

#include <QMetaObject>

#include "pet/base/logging.h"
#include "pet/base/mem_debug.h"
#include "pet/base/perf_stats.h"
#include "pet/media/catalogue.h"
#include "pet/media/decoder_process.h"
#include "pet/media/ffmpeg_locator.h"
#include "pet/media/orphan_clip_registry.h"
#include "pet/media/session_gate.h"

namespace pet::media {

namespace {

QString qtext(const std::string& text) {
    return QString::fromStdString(text);
}

// The frame wrapped without a copy: the image keeps the bytes alive and
// is read-only (a writer would detach it).
QImage wrap_frame(const QByteArray& bytes) {
    auto* held = new QByteArray(bytes);
    return QImage(
        reinterpret_cast<const uchar*>(held->constData()), CANVAS_W, CANVAS_H, CANVAS_W * 4,
        QImage::Format_RGBA8888, [](void* info) { delete static_cast<QByteArray*>(info); }, held);
}

}  // namespace

WebMClip::WebMClip(std::filesystem::path path, QObject* parent)
    : Clip(parent), core_(std::make_shared<WebMCore>(std::move(path))) {
    timer_ = new QTimer(this);
    timer_->setTimerType(Qt::PreciseTimer);
    timer_->setInterval(compute_timer_interval());
    connect(timer_, &QTimer::timeout, this, &WebMClip::poll_frame);
    // Reader threads report failures through the core; the report reaches
    // errorOccurred on this object's thread, and is dropped once it is gone.
    core_->set_error_sink([this](const QString& message) {
        QMetaObject::invokeMethod(
            this, [this, message] { emit errorOccurred(message); }, Qt::QueuedConnection);
    });
    if (mem_debug::ENABLED.load(std::memory_order_relaxed)) {
        register_media_memory_collector_once();
        LiveWebMClips::instance().enter(&display_figures_);
        in_live_set_ = true;
    }
}

WebMClip::~WebMClip() {
    core_->set_error_sink(nullptr);
    if (!cleanup_done_) {
        cleanup();
    }
    if (in_live_set_) {
        LiveWebMClips::instance().leave(&display_figures_);
    }
}

std::optional<QString> WebMClip::path() const {
    return qtext(core_->path_text);
}

void WebMClip::set_ffr_pinned(bool value) {
    Clip::set_ffr_pinned(value);
    core_->first->pinned.store(value);
}

void WebMClip::set_ffr_landing_pinned(bool value) {
    Clip::set_ffr_landing_pinned(value);
    core_->first->landing_pinned.store(value);
}

bool WebMClip::reader_alive() const {
    std::lock_guard guard(core_->reader_lock);
    return core_->thread && core_->thread->alive();
}

void WebMClip::drain_queue() {
    if (queue_) {
        queue_->drain();
    }
}

int WebMClip::frameCount() const {
    if (core_->frame_count.load() <= 0) {
        core_->ensure_meta(false);
    }
    return static_cast<int>(std::clamp<long long>(core_->frame_count.load(), 1, 1 << 30));
}

double WebMClip::duration() const {
    if (core_->duration.load() <= 0) {
        core_->ensure_meta(false);
    }
    const double seconds = core_->duration.load();
    return seconds > 0 ? seconds / playback_speed_ : 0.0;
}

// --- pacing ---------------------------------------------------------------

int WebMClip::compute_timer_interval() const {
    const double rate = core_->fps.load();
    const double base = rate > 0 ? std::nearbyint(1000.0 / (rate * playback_speed_))
                                 : std::nearbyint(FRAME_MS / playback_speed_);
    const int ms = std::isfinite(base) ? static_cast<int>(std::clamp(base, 1.0, 1e6)) : FRAME_MS;
    return std::max(1, ms * core_->throttle_divisor.load());
}

void WebMClip::apply_interval() {
    const int interval = compute_timer_interval();
    if (interval == timer_->interval()) {
        pending_interval_.reset();
        return;
    }
    // Setting a running timer's interval restarts its countdown and pushes
    // the next frame back; the next timeout applies it instead.
    if (timer_->isActive()) {
        pending_interval_ = interval;
    } else {
        timer_->setInterval(interval);
    }
}

void WebMClip::set_interval_now() {
    pending_interval_.reset();
    timer_->setInterval(compute_timer_interval());
}

void WebMClip::set_playback_speed(double speed) {
    Clip::set_playback_speed(speed);
    apply_interval();
}

void WebMClip::set_decode_throttle(int divisor) {
    divisor = std::max(1, divisor);
    if (core_->throttle_divisor.exchange(divisor) == divisor) {
        return;
    }
    apply_interval();
}

void WebMClip::set_recycle_minutes(double minutes) {
    if (!std::isfinite(minutes) || minutes <= 0) {
        core_->recycle_seconds.store(0.0);
        return;
    }
    core_->recycle_seconds.store(std::clamp(minutes, RECYCLE_MIN_MINUTES, RECYCLE_MAX_MINUTES) *
                                 60.0);
}

void WebMClip::pause() {
    core_->paused.store(true);
    timer_->stop();
}

void WebMClip::resume() {
    if (!core_->paused.exchange(false)) {
        return;
    }
    if (running_) {
        set_interval_now();
        timer_->start();
    }
}

// --- start and consumption ------------------------------------------------

bool WebMClip::start() {
    if (running_) {
        return true;
    }
    if (core_->cleaned.load()) {
        log::warning("clip 已 cleanup，拒绝启动 reader: " + core_->path_text);
        return false;
    }
    const FfmpegLocator& locator = FfmpegLocator::instance();
    if (!locator.available()) {
        const std::string reason = locator.unavailable_reason();
        emit errorOccurred(reason.empty() ? QStringLiteral("FFmpeg 不可用") : qtext(reason));
        return false;
    }
    if (session_ending()) {
        log::info("会话结束中，拒绝启动 reader: " + core_->path_text);
        return false;
    }
    if (core_->soft_parked.load() && !core_->feed_source() && rearm_loop_reader()) {
        return true;
    }

    RetiredReader previous;
    {
        std::lock_guard guard(core_->reader_lock);
        previous.thread = std::exchange(core_->thread, nullptr);
        previous.proc = std::exchange(core_->reader_proc, nullptr);
    }
    if (previous.thread) {
        core_->retired.push_back(std::move(previous));
    }
    core_->reap_retired(0.0);
    if (core_->retired.size() > RETIRED_WARN_ABOVE) {
        log::warning(QString("webm reader 退役池异常累积（%1 个存活）：%2")
                         .arg(core_->retired.size())
                         .arg(qtext(core_->path_text))
                         .toStdString());
    }

    core_->ensure_meta(false);
    set_interval_now();

    stop_evt_ = std::make_shared<platform::ThreadEvent>();
    queue_ = std::make_shared<FrameQueue>(WEBM_QUEUE_CAPACITY);
    frame_index_ = 0;
    current_frame_index_ = 0;
    ended_fired_ = false;
    natural_end_pending_ = false;
    core_->soft_parked.store(false);
    core_->rearm_pending.store(false);
    core_->boundary_marker_pending.store(false);
    core_->reader_parked.store(false);
    core_->loop_gate.clear();
    core_->loop_ack.clear();

    const unsigned long long gen = core_->generation.fetch_add(1) + 1;
    auto thread = std::make_shared<NamedThread>("webm-reader-" + std::to_string(gen));
    {
        std::lock_guard guard(core_->reader_lock);
        core_->thread = thread;
    }
    const ReaderPlay play{stop_evt_, queue_, gen, thread.get(), playback_speed_};
    try {
        thread->start([core = core_, play] { core->run_reader(play); });
    } catch (...) {
        std::lock_guard guard(core_->reader_lock);
        if (core_->thread == thread) {
            core_->thread.reset();
        }
        throw;
    }
    // Registered once started: the diagnostics drop a reader whose thread
    // does not run.
    if (mem_debug::ENABLED.load(std::memory_order_relaxed)) {
        mem_debug::note_reader(core_->path.filename().string() + "#" + std::to_string(gen), queue_,
                               thread, WEBM_FRAME_BYTES);
    }
    if (!core_->paused.load()) {
        timer_->start();
    }
    running_ = true;
    return true;
}

void WebMClip::poll_frame() {
    if (pending_interval_) {
        timer_->setInterval(*pending_interval_);
        pending_interval_.reset();
    }
    if (!queue_) {
        return;
    }
    // One item per tick, never skipping ahead: a late tick shows the oldest.
    std::optional<QueueItem> item = queue_->try_get();
    if (!item) {
        if (perfstats::ENABLED.load(std::memory_order_relaxed)) {
            perfstats::note("webm.poll_empty");
        }
        return;
    }
    if (item->end) {
        natural_end_pending_ = true;
        if (!ended_fired_) {
            ended_fired_ = true;
            running_ = false;
            timer_->stop();
            emit finished();
        }
        return;
    }
    if (perfstats::ENABLED.load(std::memory_order_relaxed)) {
        const double began = perfstats::clock();
        process_frame(std::move(*item));
        perfstats::time("webm.consume", perfstats::clock() - began);
    } else {
        process_frame(std::move(*item));
    }
}

void WebMClip::process_frame(QueueItem item) {
    if (mem_debug::ENABLED.load(std::memory_order_relaxed)) {
        mem_debug::bump("frames_cons");
    }
    if (item.bytes.size() != WEBM_FRAME_BYTES) {
        log::warning(QString("webm 帧长度异常: got=%1 expect=%2")
                         .arg(item.bytes.size())
                         .arg(WEBM_FRAME_BYTES)
                         .toStdString());
        return;
    }
    QImage image = wrap_frame(item.bytes);
    if (image.isNull()) {
        return;
    }
    set_display_frame(image);
    if (item.index == 0) {
        std::vector<EvictionDecision> victims;
        {
            std::unique_lock hold(core_->first->lock, std::try_to_lock);
            if (hold.owns_lock()) {
                victims = core_->store_first_frame_locked(current_image_);
            }
        }
        FirstFrameRegistry::evict(victims);
    }
    current_frame_index_ = item.index;
    ++frame_index_;
    const long long count = core_->frame_count.load();
    if (count > 0 && item.index >= count - 1) {
        natural_end_pending_ = true;
    }
    emit frameChanged(item.index);
}

// --- stop, park and re-arm -----------------------------------------------

void WebMClip::stop() {
    running_ = false;
    if (!park_if_natural_end()) {
        hard_stop();
    }
}

bool WebMClip::park_if_natural_end() {
    if (!natural_end_pending_ || !core_->reader_parked.load() || !reader_alive()) {
        return false;
    }
    core_->soft_parked.store(true);
    timer_->stop();
    return true;
}

void WebMClip::unblock_proc(const std::shared_ptr<platform::SpawnedProcess>& process) {
    if (!process) {
        return;
    }
    std::unique_lock hold(core_->proc_lock, std::defer_lock);
    if (!hold.try_lock_for(std::chrono::duration<double>(PROC_LOCK_ACQUIRE_TIMEOUT_S))) {
        return;  // the reader is ending it; the retirement record covers it
    }
    try {
        if (process->running()) {
            process->terminate();
        }
    } catch (...) {
    }
}

void WebMClip::hard_stop() {
    running_ = false;
    natural_end_pending_ = false;
    core_->soft_parked.store(false);
    core_->rearm_pending.store(false);
    core_->boundary_marker_pending.store(false);
    core_->reader_parked.store(false);
    if (stop_evt_) {
        stop_evt_->set();
    }
    core_->loop_gate.set();  // a parked reader wakes and leaves
    RetiredReader taken;
    {
        std::lock_guard guard(core_->reader_lock);
        taken.thread = std::exchange(core_->thread, nullptr);
        taken.proc = std::exchange(core_->reader_proc, nullptr);
    }
    unblock_proc(taken.proc);
    if (taken.thread) {
        core_->retired.push_back(std::move(taken));
        core_->enforce_retired_cap();
        if (!core_->cleaned.load() && !core_->retired.empty()) {
            OrphanClipRegistry::instance().register_core(core_);
        }
    }
    if (timer_) {
        timer_->stop();
    }
    clear_display_frame();
}

bool WebMClip::rearm_loop_reader() {
    if (!reader_alive()) {
        return false;
    }
    core_->loop_ack.clear();
    {
        std::lock_guard guard(core_->loop_lock);
        if (core_->boundary_marker_pending.load()) {
            // Take back the end marker this loop delivered, keeping the
            // frames of the next loop that are already queued.
            bool removed = false;
            for (QueueItem& item : queue_->drain()) {
                if (item.end && !removed) {
                    removed = true;
                    continue;
                }
                queue_->try_put(std::move(item));
            }
            core_->boundary_marker_pending.store(false);
            core_->rearm_pending.store(false);
        } else {
            log::warning("webm 续圈时结束标记未发出（不变量破坏）: " + core_->path_text);
            core_->rearm_pending.store(true);
        }
    }
    core_->soft_parked.store(false);
    natural_end_pending_ = false;
    frame_index_ = 0;
    current_frame_index_ = 0;
    ended_fired_ = false;
    running_ = true;
    set_interval_now();
    core_->loop_gate.set();
    if (!core_->paused.load()) {
        timer_->start();
    }
    if (!core_->loop_ack.wait_for(LOOP_REARM_ACK_TIMEOUT_S)) {
        timer_->stop();
        running_ = false;
        return false;
    }
    return true;
}

bool WebMClip::jumpToFrame(int index) {
    if (index > 0) {
        return false;
    }
    stop();
    frame_index_ = 0;
    current_frame_index_ = 0;
    const QImage first = core_->first_image();
    set_display_frame(first);
    if (first.isNull()) {
        return true;
    }
    FirstFrameRegistry::evict(FirstFrameRegistry::instance().touch(core_->first, 0));
    return true;
}

void WebMClip::clear_display_frame() {
    set_display_frame(QImage());
}

void WebMClip::set_display_frame(const QImage& image) {
    current_image_ = image;
    current_pixmap_ = image.isNull() ? QPixmap() : QPixmap::fromImage(image);
    if (in_live_set_) {
        const auto size_of = [](const auto& frame) {
            return frame.isNull() ? 0 : std::int64_t{frame.width()} * frame.height() * 4;
        };
        display_figures_.image_bytes.store(size_of(current_image_));
        display_figures_.pixmap_bytes.store(size_of(current_pixmap_));
    }
}

// --- end of life ------------------------------------------------------------

void WebMClip::cleanup() {
    cleanup_done_ = true;
    core_->cleaned.store(true);
    core_->cancel_first_frame_warm();
    {
        std::lock_guard guard(core_->first->lock);
        core_->first->drop_image_locked();
    }
    FirstFrameRegistry::instance().unregister(core_->first);
    hard_stop();
    core_->reap_retired(RECLAIM_JOIN_TIMEOUT_S);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(CLEANUP_RETIRE_GRACE_S);
    const auto any_running = [this] {
        return std::any_of(core_->retired.begin(), core_->retired.end(),
                           [](const RetiredReader& r) { return r.thread && r.thread->alive(); });
    };
    while (!core_->retired.empty() && any_running() &&
           std::chrono::steady_clock::now() < deadline) {
        for (RetiredReader& record : core_->retired) {
            if (record.thread) {
                record.thread->join_for(CLEANUP_GRACE_JOIN_S);
            }
        }
        core_->reap_retired(0.0);
    }
    if (!core_->retired.empty() || core_->has_unconfirmed()) {
        OrphanClipRegistry::instance().register_core(core_);
    } else {
        OrphanClipRegistry::instance().unregister_core(core_.get());
    }
}

}  // namespace pet::media
