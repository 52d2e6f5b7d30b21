#include "pet/media/frameseq_prefetch.h"

#include "pet/base/perf_stats.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <utility>

#include <QCoreApplication>
#include <QMetaObject>

#include "pet/base/handoff_marks.h"
#include "pet/base/logging.h"
#include "pet/media/decoded_frames.h"
#include "pet/media/pack_checks.h"
#include "pet/media/sequence_frame_decode.h"

namespace fs = std::filesystem;

namespace pet::media {

// --- frame paths ------------------------------------------------------------

FramePaths::FramePaths(fs::path directory, int known_count)
    : directory_(std::move(directory)), known_count_(std::max(0, known_count)) {}

void FramePaths::list_once() const {
    // The warming thread and the GUI thread may both ask first.
    std::call_once(listed_, [this] {
        std::error_code ec;
        fs::directory_iterator it(directory_, ec);
        if (ec) {
            return;
        }
        for (const fs::directory_iterator end; it != end; it.increment(ec)) {
            if (ec) {
                break;
            }
            const std::string name = it->path().filename().string();
            if (name.starts_with("f_") && name.ends_with(".webp")) {
                listing_.push_back(it->path());
            }
        }
        std::sort(listing_.begin(), listing_.end(), [](const fs::path& a, const fs::path& b) {
            return a.filename().native() < b.filename().native();
        });
    });
}

int FramePaths::count() const {
    if (known_count_ > 0) {
        return known_count_;
    }
    list_once();
    return static_cast<int>(listing_.size());
}

fs::path FramePaths::path(int index) const {
    if (index < 0 || index >= count()) {
        return {};
    }
    if (known_count_ > 0) {
        return directory_ / frame_file_name(index + 1LL);
    }
    return listing_[static_cast<std::size_t>(index)];
}

// --- decoder ------------------------------------------------------------------

namespace {

std::mutex& decoder_lock() {
    static std::mutex lock;
    return lock;
}

FrameDecoder& installed_decoder() {
    static FrameDecoder decoder;
    return decoder;
}

}  // namespace

FrameDecoder set_frame_decoder(FrameDecoder decoder) {
    std::lock_guard guard(decoder_lock());
    std::swap(installed_decoder(), decoder);
    return decoder;
}

VisibleFrame decode_frame(const fs::path& path, QSize size) {
    FrameDecoder decoder;
    {
        std::lock_guard guard(decoder_lock());
        decoder = installed_decoder();
    }
    if (path.empty()) {
        return {};
    }
    const bool timed = perfstats::ENABLED.load(std::memory_order_relaxed);
    const double began = timed ? perfstats::clock() : 0.0;
    VisibleFrame frame = decoder ? visible_part(decoder(path)) : decode_sequence_frame(path, size);
    if (timed) {
        perfstats::time("frameseq.decode", perfstats::clock() - began);
    }
    return frame;
}

VisibleFrame kept_or_decoded_frame(const fs::path& path, QSize size) {
    if (std::optional<VisibleFrame> kept = kept_visible_frame(path, size)) {
        return std::move(*kept);
    }
    VisibleFrame frame = decode_frame(path, size);
    keep_visible_frame(path, size, frame);
    return frame;
}

// --- worker registry ---------------------------------------------------------

namespace {

struct WorkerRegistry {
    std::mutex lock;
    std::vector<std::shared_ptr<WorkerSlot>> entries;
};

WorkerRegistry& worker_registry() {
    static auto* registry = new WorkerRegistry();  // used until the very end
    return *registry;
}

}  // namespace

int release_gone_workers() {
    std::vector<std::shared_ptr<WorkerSlot>> gone;  // released after the lock
    WorkerRegistry& registry = worker_registry();
    std::lock_guard guard(registry.lock);
    const auto first_gone = std::stable_partition(
        registry.entries.begin(), registry.entries.end(),
        [](const std::shared_ptr<WorkerSlot>& slot) { return slot->alive(); });
    gone.assign(std::make_move_iterator(first_gone),
                std::make_move_iterator(registry.entries.end()));
    registry.entries.erase(first_gone, registry.entries.end());
    return static_cast<int>(gone.size());
}

std::size_t live_worker_count() {
    WorkerRegistry& registry = worker_registry();
    std::lock_guard guard(registry.lock);
    return registry.entries.size();
}

namespace {

// Set while the shared threads shut down: a thread's event loop only
// returns once it has run every event queued before the quit.
std::atomic<bool>& prefetch_stopping() {
    static std::atomic<bool> stopping{false};
    return stopping;
}

// Prefetches queued and not yet taken, over every worker: reading ahead
// only while none waits, so that with many pets on the three threads no
// ask is held up behind another clip's frames to come.
std::atomic<int>& queued_prefetches() {
    static std::atomic<int> queued{0};
    return queued;
}

}  // namespace

// --- worker --------------------------------------------------------------------

bool WorkerSlot::alive() const {
    std::lock_guard guard(lock_);
    return worker_ != nullptr;
}

bool WorkerSlot::post_prefetch(int index, QSize size, int ahead) {
    std::lock_guard guard(lock_);
    if (worker_ == nullptr || retire_posted_) {
        return false;
    }
    wanted_index_ = index;
    wanted_size_ = size;
    wanted_ahead_ = std::clamp(ahead, 0, PREFETCH_READ_AHEAD);
    if (prefetch_queued_) {
        return true;
    }
    prefetch_queued_ = true;
    queued_prefetches().fetch_add(1);
    PrefetchWorker* worker = worker_;
    // Alive until its own retire runs, which cannot have been queued yet.
    QMetaObject::invokeMethod(worker, handed_over([worker] { worker->prefetch_wanted(); }),
                              Qt::QueuedConnection);
    return true;
}

bool WorkerSlot::take_wanted(int& index, QSize& size, int& ahead, unsigned& asked_under) {
    std::lock_guard guard(lock_);
    if (std::exchange(prefetch_queued_, false)) {
        queued_prefetches().fetch_sub(1);
    }
    if (retire_posted_ || wanted_index_ < 0) {
        return false;
    }
    index = std::exchange(wanted_index_, -1);
    size = wanted_size_;
    ahead = wanted_ahead_;
    asked_under = cancels_;
    return true;
}

bool WorkerSlot::asked_again(unsigned asked_under) const {
    std::lock_guard guard(lock_);
    return retire_posted_ || cancels_ != asked_under || wanted_index_ >= 0;
}

void WorkerSlot::deliver(int index, QSize size, VisibleFrame frame, unsigned asked_under) {
    std::lock_guard guard(lock_);
    if (cancels_ == asked_under) {
        delivered_.push_back({index, size, std::move(frame)});
    }
}

std::vector<DeliveredFrame> WorkerSlot::take_delivered() {
    std::lock_guard guard(lock_);
    return std::exchange(delivered_, {});
}

void WorkerSlot::cancel() {
    std::lock_guard guard(lock_);
    ++cancels_;
    wanted_index_ = -1;
    delivered_.clear();
}

bool WorkerSlot::post_retire_request() {
    PrefetchWorker* worker = nullptr;
    {
        std::lock_guard guard(lock_);
        if (worker_ == nullptr || retire_posted_) {
            return false;
        }
        retire_posted_ = true;
        worker = worker_;
        if (worker->thread() != QThread::currentThread()) {
            QMetaObject::invokeMethod(worker, handed_over([worker] { worker->retire(); }),
                                      Qt::QueuedConnection);
            return true;
        }
    }
    // Outside the lock: a direct `retired` may come back here. Only retire
    // deletes the worker, and only later, so it is still there.
    worker->retire();
    return true;
}

PrefetchWorker::PrefetchWorker(std::shared_ptr<FramePaths> paths) : paths_(std::move(paths)) {
    slot_->worker_ = this;
    WorkerRegistry& registry = worker_registry();
    std::lock_guard guard(registry.lock);
    registry.entries.push_back(slot_);
}

PrefetchWorker::~PrefetchWorker() {
    std::lock_guard guard(slot_->lock_);
    slot_->worker_ = nullptr;
}

void PrefetchWorker::prefetch_wanted() {
    int index = -1;
    QSize size;
    int ahead = 0;
    unsigned asked_under = 0;
    if (!slot_->take_wanted(index, size, ahead, asked_under) || prefetch_stopping().load() ||
        !paths_ || index < 0 || index >= paths_->count()) {
        return;
    }
    // Pets that play one sequence ask for the same frames, often at once:
    // the first decode serves the rest, whichever thread they are on.
    slot_->deliver(index, size, kept_or_decoded_frame(paths_->path(index), size), asked_under);
    const int last = std::min(index + ahead, paths_->count() - 1);
    for (int next = index + 1; next <= last; ++next) {
        if (slot_->asked_again(asked_under) || queued_prefetches().load() > 0 ||
            prefetch_stopping().load()) {
            return;
        }
        const fs::path next_path = paths_->path(next);
        if (!frame_kept(next_path, size)) {
            keep_visible_frame(next_path, size, decode_frame(next_path, size));
        }
    }
}

void PrefetchWorker::retire() {
    paths_.reset();
    emit retired();
    deleteLater();
}

// --- shared threads ----------------------------------------------------------

namespace {

struct SharedThreads {
    std::mutex lock;
    std::vector<QThread*> threads;
    // Threads that stopped or were shut down. Never deleted: workers may
    // still have affinity with them, and whoever holds one only asks
    // whether it runs.
    std::vector<QThread*> ended;
    std::size_t next = 0;
    const QCoreApplication* hooked_app = nullptr;
    bool atexit_registered = false;
};

SharedThreads& shared_threads() {
    static auto* threads = new SharedThreads();  // the exit hook runs after statics
    return *threads;
}

bool thread_runs(const QThread* thread) {
    return thread != nullptr && thread->isRunning();
}

void shutdown_at_exit() {
    shutdown_shared_prefetch();
}

// Under the lock.
void hook_shutdown_locked(SharedThreads& shared) {
    if (!shared.atexit_registered) {
        shared.atexit_registered = std::atexit(shutdown_at_exit) == 0;
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (app != nullptr && app != shared.hooked_app) {
        shared.hooked_app = app;
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, &shutdown_shared_prefetch);
        // A program that never runs exec() still loses its application
        // object before its statics: the threads stop with it.
        qAddPostRoutine([] {
            {
                std::lock_guard guard(shared_threads().lock);
                shared_threads().hooked_app = nullptr;
            }
            shutdown_shared_prefetch();
        });
    }
}

}  // namespace

QThread* shared_prefetch_thread() {
    SharedThreads& shared = shared_threads();
    std::lock_guard guard(shared.lock);
    const auto first_ended =
        std::stable_partition(shared.threads.begin(), shared.threads.end(),
                              [](QThread* thread) { return thread_runs(thread); });
    shared.ended.insert(shared.ended.end(), first_ended, shared.threads.end());
    shared.threads.erase(first_ended, shared.threads.end());
    if (shared.threads.size() < static_cast<std::size_t>(PREFETCH_THREADS)) {
        prefetch_stopping().store(false);
        // Prefetches queued on threads that ended never run to be taken.
        if (shared.threads.empty()) {
            queued_prefetches().store(0);
        }
    }
    while (shared.threads.size() < static_cast<std::size_t>(PREFETCH_THREADS)) {
        auto* thread = new QThread();
        thread->setObjectName(QString::fromLatin1(PREFETCH_THREAD_PREFIX) +
                              QString::number(shared.threads.size()));
        thread->start();
        shared.threads.push_back(thread);
        hook_shutdown_locked(shared);
    }
    QThread* thread = shared.threads[shared.next % shared.threads.size()];
    ++shared.next;
    return thread;
}

std::vector<QThread*> shared_prefetch_threads() {
    SharedThreads& shared = shared_threads();
    std::lock_guard guard(shared.lock);
    return shared.threads;
}

void shutdown_shared_prefetch() {
    std::vector<QThread*> threads;
    {
        SharedThreads& shared = shared_threads();
        std::lock_guard guard(shared.lock);
        threads.swap(shared.threads);
        shared.ended.insert(shared.ended.end(), threads.begin(), threads.end());
        prefetch_stopping().store(true);
    }
    for (QThread* thread : threads) {
        if (thread_runs(thread)) {
            thread->quit();
        }
    }
    for (QThread* thread : threads) {
        if (thread_runs(thread) && !thread->wait(PREFETCH_SHUTDOWN_WAIT_MS)) {
            // A thread stuck in a decode is left to finish on its own.
            log::warning(QStringLiteral("frameseq 预取线程退出超时（%1），按既有纪律不硬杀")
                             .arg(thread->objectName())
                             .toStdString());
        }
    }
}

}  // namespace pet::media
