#include "pet/media/frameseq_clip.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include <QCoreApplication>

#include "pet/base/handoff_marks.h"
#include "pet/base/logging.h"
#include "pet/media/decoded_frames.h"
#include "pet/media/frameseq_prefetch.h"
#include "pet/media/frameseq_store.h"

namespace fs = std::filesystem;

namespace pet::media {

// What the reaper needs of a clip, also once its Qt object is gone: every
// worker it ever had (current and replaced) and whether the current one
// confirmed that all its deliveries were processed. GUI thread only.
struct FrameSeqClipRecord {
    QPointer<FrameSeqClip> clip;
    std::vector<std::shared_ptr<WorkerSlot>> workers;
    bool drained = false;
};

namespace {

struct ClipRegistry {
    std::mutex lock;
    std::vector<std::shared_ptr<FrameSeqClipRecord>> records;
};

ClipRegistry& clip_registry() {
    static auto* registry = new ClipRegistry();
    return *registry;
}

struct MetaFacts {
    double fps = FrameSeqClip::DEFAULT_FPS;
    int frames = 0;  // 0: list the directory
};

// "fps" when it is a positive number, "frames" when it is an integer above
// 0. An "fps" that is there but no number makes the whole file unusable.
MetaFacts read_meta_facts(const fs::path& directory) {
    const std::optional<json::Json> meta = read_meta(directory);
    MetaFacts facts;
    if (!meta || !meta->is_object()) {
        return facts;
    }
    if (const auto fps = meta->find("fps"); fps != meta->end()) {
        if (!fps->is_number()) {
            return facts;
        }
        const double value = fps->get<double>();
        if (std::isfinite(value) && value > 0.0) {
            facts.fps = value;
        }
    }
    if (const auto frames = meta->find("frames"); frames != meta->end()) {
        if (frames->is_number_integer()) {
            const long long value = frames->is_number_unsigned()
                                        ? static_cast<long long>(std::min<std::uint64_t>(
                                              frames->get<std::uint64_t>(), LLONG_MAX))
                                        : frames->get<long long>();
            if (value > 0 && value <= INT_MAX) {
                facts.frames = static_cast<int>(value);
            }
        }
    }
    return facts;
}

std::string clip_name(const fs::path& directory) {
    return directory.filename().string();
}

const char* bool_text(bool value) {
    return value ? "true" : "false";
}

void reap_next_turn() {
    if (QCoreApplication* app = QCoreApplication::instance()) {
        QTimer::singleShot(0, app, [] { FrameSeqClip::reap_retired_objects(); });
    }
}

}  // namespace

int frameseq_interval_ms(double fps, double speed) {
    if (!std::isfinite(fps) || fps <= 0.0) {
        fps = FrameSeqClip::DEFAULT_FPS;
    }
    if (!std::isfinite(speed)) {
        speed = 1.0;
    }
    speed = std::max(Clip::MIN_PLAYBACK_SPEED, speed);
    const double interval = std::nearbyint(1000.0 / fps / speed);
    if (!(interval >= 1.0)) {
        return 1;
    }
    return interval >= INT_MAX ? INT_MAX : static_cast<int>(interval);
}

std::size_t live_frameseq_clip_count() {
    ClipRegistry& registry = clip_registry();
    std::lock_guard guard(registry.lock);
    return registry.records.size();
}

// --- construction -------------------------------------------------------------

FrameSeqClip::FrameSeqClip(const fs::path& directory, QObject* parent)
    : Clip(parent), directory_(directory), record_(std::make_shared<FrameSeqClipRecord>()) {
    record_->clip = this;
    {
        ClipRegistry& registry = clip_registry();
        std::lock_guard guard(registry.lock);
        registry.records.push_back(record_);
    }
    const MetaFacts facts = read_meta_facts(directory_);
    fps_ = facts.fps;
    paths_ = std::make_shared<FramePaths>(directory_, facts.frames);
    timer_ = new FrameTimer(this, [this] { advance(); });
    timer_->setInterval(frameseq_interval_ms(fps_, playback_speed_));
    attach_worker();
}

FrameSeqClip::~FrameSeqClip() {
    end_leases();
    // A clip deleted without close (its library was discarded), or before
    // its worker confirmed the close: the reaper retires its workers once
    // this object is gone.
    if (!drained_) {
        reap_next_turn();
    }
}

void FrameSeqClip::attach_worker() {
    auto* worker = new PrefetchWorker(paths_);
    QThread* thread = shared_prefetch_thread();
    worker->moveToThread(thread);
    thread_ = thread;
    worker_ = worker->slot();
    record_->workers.push_back(worker_);
    connect(
        worker, &PrefetchWorker::retired, this, [this, slot = worker_] { on_worker_retired(slot); },
        Qt::QueuedConnection);
}

// --- plain queries ------------------------------------------------------------

int FrameSeqClip::frameCount() const {
    return std::max(1, paths_->count());
}

double FrameSeqClip::duration() const {
    return paths_->count() / fps_ / playback_speed_;
}

double FrameSeqClip::currentTimeSeconds() const {
    const int count = paths_->count();
    return count == 0 ? 0.0 : current_frame_ * duration() / count;
}

QImage FrameSeqClip::currentImage() const {
    if (image_deferred_) {
        image_deferred_ = false;
        frame_ = kept_or_decoded_frame(paths_->path(image_frame_), decode_size());
    }
    if (whole_image_.isNull()) {
        whole_image_ = whole_frame(frame_);
    }
    return whole_image_;
}

void FrameSeqClip::set_decode_size(QSize size) {
    const QSize valid = size.isValid() && !size.isEmpty() ? size : QSize();
    decode_size_.store(valid.isValid() ? (quint64(valid.width()) << 32) | quint64(valid.height())
                                       : 0);
}

QSize FrameSeqClip::decode_size() const {
    const quint64 packed = decode_size_.load();
    return packed == 0 ? QSize() : QSize(int(packed >> 32), int(packed & 0xffffffffu));
}

QString FrameSeqClip::current_frame_identity() const {
    if (image_frame_ < 0) {
        return {};
    }
    return QString::fromStdString(paths_->path(image_frame_).string());
}

QPixmap FrameSeqClip::currentPixmap() const {
    const QImage image = currentImage();
    if (image.isNull()) {
        return {};
    }
    // Built only for callers that ask; the overlay reads the image.
    if (!pixmap_valid_) {
        pixmap_ = QPixmap::fromImage(image);
        pixmap_valid_ = true;
    }
    return pixmap_;
}

void FrameSeqClip::show_frame(int index, VisibleFrame frame) {
    image_deferred_ = index >= 0 && frame.image.isNull();
    frame_ = std::move(frame);
    whole_image_ = QImage();
    image_frame_ = index;
    pixmap_ = QPixmap();
    pixmap_valid_ = false;
    showing_image_ = index >= 0;
}

void FrameSeqClip::clear_display_frame() {
    show_frame(-1, VisibleFrame());
    pending_.clear();
}

// --- playback -------------------------------------------------------------------

void FrameSeqClip::set_interval_now() {
    pending_interval_.reset();
    timer_->setInterval(frameseq_interval_ms(fps_, playback_speed_));
}

void FrameSeqClip::await(int index) {
    if (awaiting_ != index) {
        awaiting_ = index;
        awaiting_since_.start();
        stalls_ = 0;
    }
}

void FrameSeqClip::clear_awaiting() {
    awaiting_ = -1;
    awaiting_since_.invalidate();
    stalls_ = 0;
}

bool FrameSeqClip::start() {
    if (closed_) {
        return false;
    }
    if (paths_->count() == 0) {
        emit errorOccurred(QStringLiteral("frameseq: 空素材目录 ") +
                           QString::fromStdString(directory_.string()));
        return false;
    }
    timer_->stop();
    current_frame_ = 0;
    clear_awaiting();
    // Running before frame 0 is reported: a receiver sees the play it is
    // told about, and a stop from inside the signal holds.
    running_ = true;
    take_delivered();
    if (take_kept(0)) {
        take_pending(0);
    } else if (image_frame_ == 0) {
        emit frameChanged(0);
        request(1);
    } else {
        await(0);
        request(0);
    }
    if (running_ && !paused_) {
        set_interval_now();
        timer_->start();
    }
    return true;
}

void FrameSeqClip::take_pending(int index) {
    VisibleFrame frame = pending_.extract(index).mapped();
    current_frame_ = index;
    // The awaited frame may come from another clip's decode rather than
    // from this clip's own request, which a newer one then replaced: it is
    // no longer awaited, or every tick would show it again.
    if (index == awaiting_) {
        clear_awaiting();
    }
    show_frame(index, std::move(frame));
    emit frameChanged(index);
    request(index + 1);
}

void FrameSeqClip::stop() {
    running_ = false;
    timer_->stop();
    wanted_ = -1;
    worker_->cancel();
    if (!ffr_pinned()) {
        pending_.clear();
    }
}

void FrameSeqClip::pause() {
    if (paused_) {
        return;
    }
    paused_ = true;
    timer_->stop();
}

void FrameSeqClip::resume() {
    if (!paused_) {
        return;
    }
    paused_ = false;
    if (running_ && !closed_) {
        set_interval_now();
        timer_->start();
    }
}

void FrameSeqClip::set_playback_speed(double speed) {
    Clip::set_playback_speed(speed);
    if (!running_ || paused_) {
        return;
    }
    const int interval = frameseq_interval_ms(fps_, playback_speed_);
    if (interval == timer_->interval()) {
        pending_interval_.reset();
    } else if (timer_->isActive()) {
        // Setting it now would restart the countdown and delay the frame.
        pending_interval_ = interval;
    } else {
        timer_->setInterval(interval);
    }
}

bool FrameSeqClip::jumpToFrame(int index) {
    const int count = paths_->count();
    if (count == 0 || closed_) {
        return false;
    }
    index = std::clamp(index, 0, count - 1);
    VisibleFrame frame = kept_or_decoded_frame(paths_->path(index), decode_size());
    if (!frame.image.isNull()) {
        current_frame_ = index;
        clear_awaiting();
        show_frame(index, std::move(frame));
    }
    emit frameChanged(index);
    return true;
}

void FrameSeqClip::advance() {
    if (closed_) {
        return;
    }
    if (pending_interval_) {
        if (*pending_interval_ != timer_->interval()) {
            timer_->setInterval(*pending_interval_);
        }
        pending_interval_.reset();
    }
    // The awaited frame arrived since the last tick: it is this tick's.
    if (take_delivered()) {
        return;
    }
    // A frame still awaited stays the due one: frame 0 of a start whose
    // first decode outlasts a tick must not be overtaken by frame 1.
    const int next = awaiting_ >= 0 ? awaiting_ : current_frame_ + 1;
    if (next >= paths_->count()) {
        running_ = false;
        timer_->stop();
        emit finished();
        return;
    }
    if (take_kept(next)) {
        take_pending(next);
        return;
    }
    // Waiting for the same frame again keeps the start of the wait, so that
    // ticks do not postpone the watchdog.
    await(next);
    request(next);
    check_prefetch_watchdog();
}

// --- requests and deliveries -------------------------------------------------

void FrameSeqClip::request(int index) {
    if (closed_ || index < 0 || index >= paths_->count() || pending_.contains(index) ||
        index == wanted_) {
        return;
    }
    if (take_kept(index)) {
        return;
    }
    wanted_ = index;
    worker_->post_prefetch(index, decode_size(), frames_to_read_ahead(index));
}

int FrameSeqClip::frames_to_read_ahead(int index) const {
    // Only the run of following frames that nothing holds yet: a frame its
    // shower keeps must not be decoded at all.
    int ahead = 0;
    for (int next = index + 1; ahead < PREFETCH_READ_AHEAD && next < paths_->count(); ++next) {
        if (pending_.contains(next)) {
            break;
        }
        const fs::path path = paths_->path(next);
        if (frame_kept(path, decode_size()) ||
            (kept_elsewhere_ && kept_elsewhere_(QString::fromStdString(path.string())))) {
            break;
        }
        ++ahead;
    }
    return ahead;
}

bool FrameSeqClip::take_kept(int index) {
    if (pending_.contains(index)) {
        return true;
    }
    const fs::path path = paths_->path(index);
    // Asked first: the shower's own form needs no whole frame made here.
    if (kept_elsewhere_ && kept_elsewhere_(QString::fromStdString(path.string()))) {
        pending_[index] = VisibleFrame();
        return true;
    }
    std::optional<VisibleFrame> kept = kept_visible_frame(path, decode_size());
    if (kept) {
        pending_[index] = std::move(*kept);
        return true;
    }
    return false;
}

bool FrameSeqClip::take_delivered() {
    const int awaited = running_ ? awaiting_ : -1;
    for (DeliveredFrame& frame : worker_->take_delivered()) {
        on_loaded(frame.index, frame.size, frame.frame);
    }
    return awaited >= 0 && awaiting_ != awaited;
}

void FrameSeqClip::on_loaded(int index, QSize /*size*/, const VisibleFrame& frame) {
    if (closed_) {
        return;
    }
    wanted_ = -1;
    const bool awaited = running_ && index == awaiting_;
    if (frame.image.isNull()) {
        if (awaited) {
            settle_undecodable(index);
        }
        return;
    }
    if (awaited) {
        current_frame_ = index;
        clear_awaiting();
        show_frame(index, frame);
        emit frameChanged(index);
        request(index + 1);
    } else {
        pending_[index] = frame;
    }
}

// --- frames that do not decode ------------------------------------------------

void FrameSeqClip::settle_undecodable(int index) {
    const fs::path path = paths_->path(index);
    const QSize size = decode_size();
    VisibleFrame frame = decode_frame(path, size);
    keep_visible_frame(path, size, frame);
    if (closed_ || !running_ || index != awaiting_) {
        return;
    }
    if (!frame.image.isNull()) {
        current_frame_ = index;
        clear_awaiting();
        show_frame(index, std::move(frame));
        emit frameChanged(index);
        request(index + 1);
        return;
    }
    skip_frame(index);
}

void FrameSeqClip::skip_frame(int index) {
    // The previous image stays on show; the play goes on from here at the
    // next tick, so a bad file never holds the clip (or its finish) back.
    current_frame_ = index;
    clear_awaiting();
    request(index + 1);

    const QString file = QString::fromStdString(paths_->path(index).string());
    if (!skip_log_clock_.isValid() || skip_log_clock_.elapsed() >= SKIP_LOG_INTERVAL_MS) {
        std::string line = "frameseq 帧无法解码，已跳过：clip=" + clip_name(directory_) +
                           " frame=" + std::to_string(index);
        if (skipped_frames_ > 0) {
            line += "（此前另有 " + std::to_string(skipped_frames_) + " 帧同样跳过未记）";
        }
        log::warning(line);
        skipped_frames_ = 0;
        skip_log_clock_.start();
    } else {
        ++skipped_frames_;
    }
    if (!error_reported_) {
        error_reported_ = true;
        emit errorOccurred(
            QStringLiteral("frameseq: 第 %1 帧无法解码，已跳过（%2）").arg(index).arg(file));
    }
    if (!generation_bad_reported_) {
        generation_bad_reported_ = true;
        emit generation_bad(QString::fromStdString(directory_.string()));
    }
}

// --- watchdog -----------------------------------------------------------------

bool FrameSeqClip::thread_alive() const {
    return thread_ && thread_->isRunning();
}

void FrameSeqClip::check_prefetch_watchdog() {
    if (awaiting_ < 0 || !awaiting_since_.isValid() ||
        awaiting_since_.elapsed() < static_cast<qint64>(PREFETCH_STALL_MS)) {
        return;
    }
    const double waited = static_cast<double>(awaiting_since_.restart());
    ++stalls_;
    const bool alive = thread_alive();
    const int frame = awaiting_;
    const std::string common = "clip=" + clip_name(directory_) + " frame=" + std::to_string(frame) +
                               " wanted=" + std::to_string(wanted_) +
                               " pending=" + std::to_string(pending_.size()) +
                               " thread_alive=" + bool_text(alive);
    const std::string waited_text = QString::number(waited, 'f', 0).toStdString();
    if (stalls_ < PREFETCH_STALL_LIMIT) {
        log::warning("frameseq 预取超时 " + waited_text + "ms：" + common + "（重发预取请求）");
        if (!alive) {
            revive_prefetch_worker();
        }
        wanted_ = -1;
        request(frame);
        return;
    }
    log::warning("frameseq 预取连续 " + std::to_string(stalls_) + " 次超时（本次等待 " +
                 waited_text + "ms）：" + common + "，降级同步加载");
    stalls_ = 0;
    VisibleFrame decoded = decode_frame(paths_->path(frame), decode_size());
    if (!running_) {
        return;
    }
    if (decoded.image.isNull()) {
        // This decode was already the retry here: a second one would only
        // hold the GUI thread up again for the same answer.
        skip_frame(frame);
        return;
    }
    current_frame_ = frame;
    clear_awaiting();
    show_frame(frame, std::move(decoded));
    emit frameChanged(frame);
    request(frame + 1);
}

void FrameSeqClip::revive_prefetch_worker() {
    // The old worker stays listed: its thread no longer runs, so nothing may
    // delete it.
    attach_worker();
    log::warning("frameseq 共享预取线程失能：已重建并换挂新 worker（clip=" + clip_name(directory_) +
                 "）");
}

// --- first-frame warm ---------------------------------------------------------

void FrameSeqClip::warm_first_frame() {
    if (closed_ || showing_image_ || paths_->count() == 0) {
        return;
    }
    const VisibleFrame frame = decode_frame(paths_->path(0), decode_size());
    if (frame.image.isNull()) {
        return;
    }
    if (QThread::currentThread() == thread()) {
        commit_warm_frame(frame);
        return;
    }
    std::lock_guard guard(retire_lock_);
    if (closed_) {
        return;
    }
    QMetaObject::invokeMethod(this, handed_over([this, frame] { commit_warm_frame(frame); }),
                              Qt::QueuedConnection);
}

void FrameSeqClip::commit_warm_frame(const VisibleFrame& frame) {
    // A frame shown meanwhile is never overwritten.
    if (closed_ || image_frame_ >= 0 || running_) {
        return;
    }
    show_frame(0, frame);
    pending_[0] = frame;
}

// --- end of life --------------------------------------------------------------

void FrameSeqClip::close() {
    {
        std::lock_guard guard(retire_lock_);
        if (closed_) {
            return;
        }
        closed_ = true;
    }
    stop();
    clear_display_frame();
    std::erase_if(record_->workers, [this](const std::shared_ptr<WorkerSlot>& slot) {
        return slot != worker_ && !slot->alive();
    });
    worker_->post_retire_request();
    reap_retired_objects();
}

void FrameSeqClip::on_worker_retired(const std::shared_ptr<WorkerSlot>& slot) {
    if (slot != worker_) {
        return;
    }
    drained_ = true;
    record_->drained = true;
    reap_next_turn();
}

int FrameSeqClip::reap_retired_objects() {
    std::vector<std::shared_ptr<FrameSeqClipRecord>> released;  // dropped after the lock
    bool posted = false;
    {
        ClipRegistry& registry = clip_registry();
        std::lock_guard guard(registry.lock);
        const auto first_done =
            std::stable_partition(registry.records.begin(), registry.records.end(),
                                  [](const std::shared_ptr<FrameSeqClipRecord>& record) {
                                      return record->clip && !record->drained;
                                  });
        released.assign(std::make_move_iterator(first_done),
                        std::make_move_iterator(registry.records.end()));
        registry.records.erase(first_done, registry.records.end());
    }
    for (const auto& record : released) {
        for (const auto& slot : record->workers) {
            posted = slot->post_retire_request() || posted;
        }
    }
    const int count = static_cast<int>(released.size()) + release_gone_workers();
    if (posted) {
        reap_next_turn();
    }
    return count;
}

}  // namespace pet::media
