#include "pet/media/webm_clip.h"

#include <algorithm>
#include <cmath>

#include "pet/base/logging.h"
#include "pet/base/mem_debug.h"
#include "pet/base/perf_stats.h"
#include "pet/media/catalogue.h"
#include "pet/media/ffmpeg_locator.h"
#include "pet/media/media_file_key.h"
#include "pet/media/session_gate.h"
#include "pet/media/shared_first_frames.h"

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
    refresh_frame_key();
    if (mem_debug::ENABLED.load(std::memory_order_relaxed)) {
        register_media_memory_collector_once();
        LiveWebMClips::instance().enter(&display_figures_);
        in_live_set_ = true;
    }
}

WebMClip::~WebMClip() {
    end_leases();
    if (!cleanup_done_) {
        cleanup();
    }
    if (in_live_set_) {
        LiveWebMClips::instance().leave(&display_figures_);
    }
}

std::optional<QString> WebMClip::path() const {
    return qtext(core_->path_text());
}

void WebMClip::set_ffr_pinned(bool value) {
    Clip::set_ffr_pinned(value);
    core_->first_slot()->pinned.store(value);
}

void WebMClip::set_ffr_landing_pinned(bool value) {
    Clip::set_ffr_landing_pinned(value);
    core_->first_slot()->landing_pinned.store(value);
}

void WebMClip::drain_queue() {
    if (queue_) {
        queue_->drain();
    }
}

int WebMClip::frameCount() const {
    if (core_->frame_count() <= 0) {
        core_->ensure_meta(false);
    }
    return static_cast<int>(std::clamp<long long>(core_->frame_count(), 1, 1 << 30));
}

double WebMClip::duration() const {
    if (core_->duration() <= 0) {
        core_->ensure_meta(false);
    }
    const double seconds = core_->duration();
    return seconds > 0 ? seconds / playback_speed_ : 0.0;
}

// --- pacing ---------------------------------------------------------------

int WebMClip::compute_timer_interval() const {
    const double rate = core_->fps();
    const double base = rate > 0 ? std::nearbyint(1000.0 / (rate * playback_speed_))
                                 : std::nearbyint(FRAME_MS / playback_speed_);
    const int ms = std::isfinite(base) ? static_cast<int>(std::clamp(base, 1.0, 1e6)) : FRAME_MS;
    return std::max(1, ms * core_->throttle_divisor());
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
    if (core_->set_throttle_divisor(divisor) == divisor) {
        return;
    }
    apply_interval();
}

void WebMClip::set_recycle_minutes(double minutes) {
    if (!std::isfinite(minutes) || minutes <= 0) {
        core_->set_recycle_seconds(0.0);
        return;
    }
    core_->set_recycle_seconds(std::clamp(minutes, RECYCLE_MIN_MINUTES, RECYCLE_MAX_MINUTES) *
                               60.0);
}

void WebMClip::pause() {
    core_->set_paused(true);
    timer_->stop();
}

void WebMClip::resume() {
    if (!core_->set_paused(false)) {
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
    if (core_->cleaned()) {
        log::warning("clip 已 cleanup，拒绝启动 reader: " + core_->path_text());
        return false;
    }
    const FfmpegLocator& locator = FfmpegLocator::instance();
    if (!locator.available()) {
        const std::string reason = locator.unavailable_reason();
        emit errorOccurred(reason.empty() ? QStringLiteral("FFmpeg 不可用") : qtext(reason));
        return false;
    }
    if (session_ending()) {
        log::info("会话结束中，拒绝启动 reader: " + core_->path_text());
        return false;
    }
    if (core_->soft_parked() && !core_->feed_source() && rearm_loop_reader()) {
        return true;
    }
    // A file that failed to decode waits out its pause, and one given up
    // starts no decoder again: the caller falls back as for any refusal.
    if (core_->decode_held_back()) {
        return false;
    }

    core_->ensure_meta(false);
    refresh_frame_key();
    set_interval_now();
    queue_ = std::make_shared<FrameQueue>(WEBM_QUEUE_CAPACITY);
    frame_index_ = 0;
    current_frame_index_ = 0;
    ended_fired_ = false;
    natural_end_pending_ = false;
    const std::shared_ptr<NamedThread> thread = core_->begin_play(queue_, playback_speed_);
    // Registered once started: the diagnostics drop a reader whose thread
    // does not run.
    if (mem_debug::ENABLED.load(std::memory_order_relaxed)) {
        mem_debug::note_reader(
            core_->path().filename().string() + "#" + std::to_string(core_->generation()), queue_,
            thread, WEBM_FRAME_BYTES);
    }
    if (!core_->paused()) {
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
        show_shared_first_frame();
        if (perfstats::ENABLED.load(std::memory_order_relaxed)) {
            perfstats::note("webm.poll_empty");
        }
        return;
    }
    if (item->end) {
        core_->note_end_consumed();
        natural_end_pending_ = true;
        if (!ended_fired_) {
            ended_fired_ = true;
            running_ = false;
            timer_->stop();
            if (!item->error.isEmpty()) {
                emit errorOccurred(item->error);
            }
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

// Pets starting the same animation together each start a decoder; the
// first one's frame 0 reaches the table, and the others show it at their
// next tick instead of each waiting for its own.
void WebMClip::show_shared_first_frame() {
    if (frame_index_ != 0 || !current_image_.isNull()) {
        return;
    }
    const QImage shared = SharedFirstFrames::instance().shared_first_frame(core_->path());
    if (shared.isNull()) {
        return;
    }
    set_display_frame(shared);
    current_frame_index_ = 0;
    emit frameChanged(0);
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
        core_->offer_first_frame(current_image_);
    }
    current_frame_index_ = item.index;
    ++frame_index_;
    const long long count = core_->frame_count();
    if (count > 0 && item.index >= count - 1) {
        natural_end_pending_ = true;
    }
    emit frameChanged(item.index);
}

// --- stop, park and re-arm -----------------------------------------------

void WebMClip::stop() {
    running_ = false;
    // Left mid-play, the decoder ends: the rest of its loop would be
    // decoded for nobody.
    if (!park_if_natural_end()) {
        hard_stop();
    }
}

bool WebMClip::park_if_natural_end() {
    if (!natural_end_pending_ || !core_->parked_at_loop_end()) {
        return false;
    }
    core_->set_soft_parked(true);
    timer_->stop();
    return true;
}

void WebMClip::hard_stop() {
    running_ = false;
    natural_end_pending_ = false;
    core_->retire_reader();
    if (timer_) {
        timer_->stop();
    }
    clear_display_frame();
}

bool WebMClip::rearm_loop_reader() {
    if (!queue_ || !core_->rearm_loop(*queue_)) {
        return false;
    }
    natural_end_pending_ = false;
    frame_index_ = 0;
    current_frame_index_ = 0;
    ended_fired_ = false;
    running_ = true;
    set_interval_now();
    if (!core_->paused()) {
        timer_->start();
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
    FirstFrameRegistry::evict(FirstFrameRegistry::instance().touch(core_->first_slot(), 0));
    return true;
}

void WebMClip::refresh_frame_key() {
    const std::optional<std::string> key = ffr_share_key(core_->path());
    frame_key_ = key ? qtext(*key) : QString();
}

QString WebMClip::current_frame_identity() const {
    if (current_image_.isNull() || frame_key_.isEmpty()) {
        return {};
    }
    return frame_key_ + QLatin1Char('#') + QString::number(current_frame_index_);
}

void WebMClip::clear_display_frame() {
    set_display_frame(QImage());
}

namespace {
std::int64_t bytes_of(const auto& frame) {
    return frame.isNull() ? 0 : std::int64_t{frame.width()} * frame.height() * 4;
}
}  // namespace

void WebMClip::set_display_frame(const QImage& image) {
    current_image_ = image;
    current_pixmap_ = QPixmap();
    pixmap_valid_ = false;
    if (in_live_set_) {
        display_figures_.image_bytes.store(bytes_of(current_image_));
        display_figures_.pixmap_bytes.store(0);
    }
}

QPixmap WebMClip::currentPixmap() const {
    if (current_image_.isNull()) {
        return {};
    }
    if (!pixmap_valid_) {
        current_pixmap_ = QPixmap::fromImage(current_image_);
        pixmap_valid_ = true;
        if (in_live_set_) {
            display_figures_.pixmap_bytes.store(bytes_of(current_pixmap_));
        }
    }
    return current_pixmap_;
}

// --- end of life ------------------------------------------------------------

void WebMClip::cleanup() {
    cleanup_done_ = true;
    core_->shut_down();
    running_ = false;
    natural_end_pending_ = false;
    if (timer_) {
        timer_->stop();
    }
    clear_display_frame();
}

}  // namespace pet::media
