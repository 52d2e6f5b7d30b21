#include "pet/media/webm_core.h"

#include <algorithm>

#include <QCoreApplication>
#include <QString>
#include <QThread>

#include "pet/base/logging.h"
#include "pet/base/mem_debug.h"
#include "pet/base/monotonic_clock.h"
#include "pet/media/decoder_session.h"
#include "pet/media/ffmpeg_locator.h"
#include "pet/media/freed_frame_memory.h"
#include "pet/media/media_file_key.h"
#include "pet/media/media_workers.h"
#include "pet/media/meta_cache.h"
#include "pet/media/orphan_clip_registry.h"
#include "pet/media/session_gate.h"
#include "pet/media/spawn_funnel.h"
#include "pet/media/webm_decode_flights.h"

namespace pet::media {

WebMCore::WebMCore(std::filesystem::path p) : path_(std::move(p)), path_text_(path_.string()) {}

double WebMCore::monotonic_now() {
    return pet::monotonic_seconds();
}

std::shared_ptr<PublishSink> WebMCore::publish_sink() const {
    std::lock_guard guard(hooks_lock_);
    return publish_sink_;
}

void WebMCore::set_publish_sink(std::shared_ptr<PublishSink> sink) {
    std::lock_guard guard(hooks_lock_);
    publish_sink_ = std::move(sink);
}

std::shared_ptr<FeedSource> WebMCore::feed_source() const {
    std::lock_guard guard(hooks_lock_);
    return feed_source_;
}

void WebMCore::set_feed_source(std::shared_ptr<FeedSource> source) {
    std::lock_guard guard(hooks_lock_);
    feed_source_ = std::move(source);
}

// --- metadata ---------------------------------------------------------------

namespace {

bool on_gui_thread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

}  // namespace

void WebMCore::take_exact_meta(long long frames, double seconds) {
    // Exact only when both are known.
    if (frames > 0 && seconds > 0) {
        frame_count_.store(frames);
        duration_.store(seconds);
        fps_.store(static_cast<double>(frames) / seconds);
        frame_count_exact_.store(true);
    }
}

void WebMCore::ensure_meta(bool through_warm) {
    if (duration_.load() > 0) {
        return;
    }
    if (!FfmpegLocator::instance().available()) {
        return;
    }
    try {
        const std::string key = media_meta_key(path_);
        std::optional<MetaPair> known = MetaMemoryCache::instance().get(key);
        if (!known) {
            known = MetaFileCache::instance().lookup(key);
            if (known) {
                MetaMemoryCache::instance().put(key, *known);
            }
        }
        if (known) {
            take_exact_meta(known->frames, known->duration);
            return;
        }
        if (session_ending()) {
            return;
        }
    } catch (const std::exception& error) {
        log::warning("webm 元数据读取失败 " + path_text_ + ": " + error.what());
        return;
    }
    if (!through_warm && on_gui_thread()) {
        start_meta_probe();
        return;
    }
    if (!through_warm) {
        probe_meta(nullptr);
        return;
    }
    // A clip that leaves waits for its leases, the warm worker's among
    // them: the probe must end when that wait starts, not after ffprobe.
    auto stop = std::make_shared<WorkerStop>();
    {
        std::lock_guard guard(meta_lock_);
        if (cleaned_.load()) {
            return;
        }
        warm_meta_stop_ = stop;
    }
    probe_meta(stop.get());
    std::lock_guard guard(meta_lock_);
    if (warm_meta_stop_ == stop) {
        warm_meta_stop_.reset();
    }
}

void WebMCore::start_meta_probe() {
    std::lock_guard guard(meta_lock_);
    if (meta_thread_ || cleaned_.load()) {
        return;  // one background probe per clip
    }
    // Another clip probes this file: its result reaches the cache, where the
    // next question of this clip finds it.
    if (meta_probe_flights().running(media_meta_key(path_))) {
        return;
    }
    auto stop = std::make_shared<WorkerStop>();
    auto thread = std::make_shared<NamedThread>("pet-warm-meta");
    // The thread shares the core, so it may outlive the clip; the process's
    // end and the clip's cleanup stop it and wait for it.
    thread->start([core = shared_from_this(), stop] { core->probe_meta(stop.get()); });
    meta_thread_ = thread;
    meta_stop_ = stop;
    MediaWorkers::instance().enlist(thread, [stop] { stop->request(); });
}

void WebMCore::probe_meta(WorkerStop* stop) {
    try {
        const std::string key = media_meta_key(path_);
        if (!meta_probe_flights().begin(key)) {
            meta_probe_flights().wait(key, DECODE_FLIGHT_WAIT_S, [this, stop] {
                return cleaned_.load() || (stop != nullptr && stop->requested());
            });
            if (const std::optional<MetaPair> known = MetaMemoryCache::instance().get(key)) {
                take_exact_meta(known->frames, known->duration);
            }
            return;
        }
        const DecodeFlight flight(meta_probe_flights(), key);
        MediaMeta meta;
        {
            SpawnCapture capture([stop](const ProcessPtr& child, const std::vector<std::string>&) {
                if (stop != nullptr) {
                    stop->hold_child(child);
                }
            });
            meta = probe_frame_count(FfmpegLocator::instance().ffprobe(), path_);
        }
        const auto keep = [&] {
            take_exact_meta(meta.frames, meta.duration);
            MetaMemoryCache::instance().put(key, MetaPair{meta.frames, meta.duration});
            MetaFileCache::instance().save_entry(key, meta.frames, meta.duration);
        };
        if (stop != nullptr) {
            stop->touch(keep);
        } else {
            keep();
        }
    } catch (const std::exception& error) {
        if (stop == nullptr || !stop->requested()) {
            log::warning("webm 元数据读取失败 " + path_text_ + ": " + error.what());
        }
    }
}

void WebMCore::stop_meta_probe(bool wait) {
    std::shared_ptr<NamedThread> thread;
    std::shared_ptr<WorkerStop> stop;
    {
        std::lock_guard guard(meta_lock_);
        thread = meta_thread_;
        stop = meta_stop_;
    }
    if (stop) {
        stop->request();
    }
    // One that does not end in time stays with the media workers, which
    // wait for it again at the end of the process.
    if (thread && wait) {
        thread->join_for(META_PROBE_JOIN_S);
    }
}

DecodeFlights& meta_probe_flights() {
    static auto* flights = new DecodeFlights();
    return *flights;
}

DecodeFlights& first_frame_flights() {
    static auto* flights = new DecodeFlights();
    return *flights;
}

// --- decode failures ----------------------------------------------------------

void WebMCore::note_decode_failure() {
    const int failures = failed_decodes_.fetch_add(1) + 1;
    const double pause = retry_backoff_s_.load() * double(1 << std::min(failures - 1, 16));
    retry_at_.store(monotonic_now() + pause);
    if (failures == DECODE_GIVE_UP_AFTER) {
        log::warning(QString("webm 连续 %1 次解码失败，放弃播放: %2")
                         .arg(failures)
                         .arg(QString::fromStdString(path_text_))
                         .toStdString());
    }
}

void WebMCore::note_decode_success() {
    failed_decodes_.store(0);
}

bool WebMCore::decode_held_back() const {
    const int failures = failed_decodes_.load();
    return failures >= DECODE_GIVE_UP_AFTER || (failures > 0 && monotonic_now() < retry_at_.load());
}

// --- plays ------------------------------------------------------------------

bool WebMCore::reader_alive() const {
    std::lock_guard guard(reader_lock_);
    return reader_.thread && reader_.thread->alive();
}

long long WebMCore::decoder_pid() const {
    std::shared_ptr<platform::SpawnedProcess> proc;
    {
        std::lock_guard guard(reader_lock_);
        proc = reader_.proc;
    }
    return proc && proc->running() ? proc->pid() : 0;
}

void WebMCore::reset_loop_state() {
    soft_parked_.store(false);
    rearm_pending_.store(false);
    boundary_marker_pending_.store(false);
    reader_parked_.store(false);
}

std::shared_ptr<NamedThread> WebMCore::begin_play(std::shared_ptr<FrameQueue> queue, double speed) {
    retire_reader();
    reap_retired(0.0);
    if (retired_.size() > RETIRED_WARN_ABOVE) {
        log::warning(QString("webm reader 退役池异常累积（%1 个存活）：%2")
                         .arg(retired_.size())
                         .arg(QString::fromStdString(path_text_))
                         .toStdString());
    }
    reset_loop_state();
    loop_gate_.clear();

    const unsigned long long gen = generation_.fetch_add(1) + 1;
    auto stop = std::make_shared<platform::ThreadEvent>();
    auto thread = std::make_shared<NamedThread>("webm-reader-" + std::to_string(gen));
    {
        std::lock_guard guard(reader_lock_);
        reader_ = CurrentReader{thread, nullptr, stop};
    }
    const ReaderPlay play{stop, std::move(queue), gen, thread.get(), speed};
    try {
        thread->start([core = shared_from_this(), play] {
            core->run_reader(play);
            return_freed_frame_memory();
        });
    } catch (...) {
        std::lock_guard guard(reader_lock_);
        if (reader_.thread == thread) {
            reader_ = CurrentReader{};
        }
        throw;
    }
    MediaWorkers::instance().enlist(thread, [stop, weak = weak_from_this()] {
        stop->set();
        if (const auto core = weak.lock()) {
            core->loop_gate_.set();  // a parked reader wakes and leaves
        }
    });
    return thread;
}

void WebMCore::retire_reader() {
    // Taken first: a reader that saw the stop before its taker would leave
    // with nobody waiting for it or its decoder.
    CurrentReader taken;
    {
        std::lock_guard guard(reader_lock_);
        taken = std::exchange(reader_, CurrentReader{});
    }
    reset_loop_state();
    if (taken.stop) {
        taken.stop->set();
    }
    loop_gate_.set();  // a parked reader wakes and leaves
    if (taken.proc) {
        end_decoder_elsewhere(taken.proc, proc_lock_, false);
    }
    if (!taken.thread) {
        return;
    }
    retired_.push_back(RetiredReader{std::move(taken.thread), std::move(taken.proc)});
    enforce_retired_cap();
    if (!cleaned_.load() && !retired_.empty()) {
        OrphanClipRegistry::instance().register_core(shared_from_this());
    }
}

bool WebMCore::parked_at_loop_end() const {
    return reader_parked_.load() && reader_alive();
}

bool WebMCore::rearm_loop(FrameQueue& queue) {
    if (!reader_alive()) {
        return false;
    }
    std::lock_guard guard(loop_lock_);
    if (!reader_parked_.load()) {
        // It let go at the end of its grace: the caller starts afresh.
        soft_parked_.store(false);
        return false;
    }
    if (boundary_marker_pending_.load()) {
        // Take back the end marker this loop delivered, keeping the frames
        // of the next loop that are already queued.
        bool removed = false;
        for (QueueItem& item : queue.drain()) {
            if (item.end && !removed) {
                removed = true;
                continue;
            }
            queue.try_put(std::move(item));
        }
        boundary_marker_pending_.store(false);
        rearm_pending_.store(false);
    } else {
        log::warning("webm 续圈时结束标记未发出（不变量破坏）: " + path_text_);
        rearm_pending_.store(true);
    }
    soft_parked_.store(false);
    // Set under the lock while the reader waits: it decides under the same
    // lock, so it goes on with the next loop however late it wakes.
    loop_gate_.set();
    return true;
}

// --- end of life --------------------------------------------------------------

void WebMCore::shut_down() {
    cleaned_.store(true);
    cancel_warm();
    {
        // A warm holds the slot for its whole decode, which may still wait
        // for its child to start; the cancel above keeps it from storing
        // anything, so there is nothing to wait for.
        std::unique_lock hold(first_->lock, std::try_to_lock);
        if (hold.owns_lock()) {
            first_->drop_frame_locked();
        }
    }
    FirstFrameRegistry::instance().unregister(first_);
    // Once the program quits, every clip of every pet is cleaned up in a
    // row: waiting for each in turn would add up past any bound. Everything
    // is told to stop here, and the end of the process waits for all the
    // media workers at once, within one bound.
    const bool quitting = session_ending();
    stop_meta_probe(!quitting);
    retire_reader();
    if (!quitting) {
        wait_for_retired(CLEANUP_RETIRE_GRACE_S);
    } else {
        reap_retired(0.0);
    }
    if (!settled()) {
        OrphanClipRegistry::instance().register_core(shared_from_this());
    } else {
        OrphanClipRegistry::instance().unregister_core(this);
    }
}

void WebMCore::sweep() {
    try {
        reap_retired(SWEEP_JOIN_TIMEOUT_S);
    } catch (...) {
    }
    try {
        sweep_unconfirmed_procs();
    } catch (...) {
    }
}

}  // namespace pet::media
