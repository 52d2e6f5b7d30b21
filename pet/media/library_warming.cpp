#include "pet/media/library_warming.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <thread>
#include <utility>

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

#include "pet/base/handoff_marks.h"
#include "pet/base/logging.h"
#include "pet/base/named_thread.h"
#include "pet/base/perf_stats.h"
#include "pet/media/clip_library.h"
#include "pet/media/media_workers.h"
#include "pet/media/movie_library.h"
#include "pet/media/session_gate.h"
#include "pet/media/shared_first_frames.h"
#include "pet/media/webm_clip.h"
#include "pet/media/webm_core.h"

namespace pet::media {

namespace {

using Seconds = std::chrono::duration<double>;

double default_jitter() {
    thread_local std::mt19937 engine{std::random_device{}()};
    return std::uniform_real_distribution<double>(0.0, HIGH_PRIORITY_JITTER_S)(engine);
}

void run_phase(const WarmBatch& batch, const std::function<void(const WarmItem&)>& step,
               const std::function<bool()>& skip) {
    std::mutex next_lock;
    std::size_t next = 0;
    const auto worker = [&] {
        for (;;) {
            std::size_t index = 0;
            {
                std::lock_guard guard(next_lock);
                if (next >= batch.items.size())
                    return;
                index = next++;
            }
            if (skip())
                continue;
            try {
                step(batch.items[index]);
            } catch (...) {
                // A clip that fails to warm decodes on its first play.
            }
        }
    };
    const int count = std::max(1, std::min(batch.workers, static_cast<int>(batch.items.size())));
    std::vector<std::thread> workers;
    for (int i = 1; i < count; ++i) {
        try {
            workers.emplace_back(worker);
        } catch (const std::system_error&) {
            break;  // fewer workers: the ones running take the rest
        }
    }
    worker();
    for (std::thread& thread : workers)
        thread.join();
}

// Waits for a sibling's decode of the same source to reach the shared
// table, so that this library adopts it instead of starting a decoder.
void wait_for_peer_frame(const WarmState& state, const QString& path, double bound_s) {
    const std::filesystem::path source = path.toStdString();
    const auto deadline = std::chrono::steady_clock::now() + Seconds(bound_s);
    while (!SharedFirstFrames::instance().shared_first_frame_ready(source)) {
        if (state.paused.load() || state.shut_down.load() ||
            std::chrono::steady_clock::now() >= deadline)
            return;
        std::this_thread::sleep_for(Seconds(PEER_FIRST_FRAME_POLL_S));
    }
}

// Starts `body` on an enlisted worker: at the end of the process the stop
// makes every batch stale, and the body holds the state it touches.
bool start_warm_thread(const char* name, const std::shared_ptr<WarmState>& state,
                       std::function<void()> body) {
    auto thread = std::make_shared<NamedThread>(name);
    try {
        thread->start(std::move(body));
    } catch (const std::exception&) {
        return false;
    }
    MediaWorkers::instance().enlist(thread, [state] {
        state->generation.fetch_add(1);
        state->interaction_cleared.notify_all();
    });
    return true;
}

void post_to_gui(std::function<void()> work) {
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, handed_over(std::move(work)), Qt::QueuedConnection);
}

}  // namespace

bool WarmState::wait_interactions_clear(std::uint64_t wanted) {
    std::unique_lock guard(interaction_lock);
    while (holders > 0) {
        if (!current(wanted))
            return false;
        interaction_cleared.wait_for(guard, Seconds(INTERACTION_POLL_S));
    }
    return current(wanted);
}

void warm_batch(WarmState& state, const WarmBatch& batch) {
    if (batch.items.empty())
        return;
    const auto skip = [&] {
        if (batch.yield_to_interaction && !state.wait_interactions_clear(batch.generation))
            return true;
        return batch.cancelled && batch.cancelled();
    };
    run_phase(
        batch,
        [](const WarmItem& item) { item.clip.with_clip([](Clip& clip) { clip.warm_meta(); }); },
        skip);
    if (state.paused.load() || !batch.first_frames)
        return;
    run_phase(
        batch,
        [&](const WarmItem& item) {
            if (state.peer.load()) {
                if (item.trivial)
                    return;
                if (item.adoptable && item.path)
                    wait_for_peer_frame(state, *item.path, batch.peer_wait_s);
            }
            item.clip.with_clip([](Clip& clip) { clip.warm_first_frame(); });
        },
        skip);
}

std::size_t release_idle_frames_of(const std::vector<Clip*>& clips) {
    std::size_t freed = 0;
    for (Clip* clip : clips) {
        try {
            if (clip->is_running())
                continue;
            if (auto* webm = qobject_cast<WebMClip*>(clip)) {
                if (webm->reader_alive())
                    continue;
                // Decoded frames all come out at the one output size.
                freed += webm->queued_frames() * static_cast<std::size_t>(WEBM_FRAME_BYTES);
                webm->drain_queue();
            }
            if (!clip->soft_parked())
                clip->clear_display_frame();
        } catch (...) {
            const std::optional<QString> path = clip->path();
            log::debug("回收 " + (path ? path->toStdString() : std::string("?")) + " 的残留帧失败");
        }
    }
    return freed;
}

LibraryWarming::LibraryWarming(MovieLibrary& library, bool enabled, WarmTiming timing)
    : library_(library), timing_(std::move(timing)) {
    state_->enabled.store(enabled);
    low_timer_ = new QTimer(&library_);
    low_timer_->setSingleShot(true);
    QObject::connect(low_timer_, &QTimer::timeout, &library_, [this] { on_low_timer(); });
    retry_timer_ = new QTimer(&library_);
    retry_timer_->setSingleShot(true);
    QObject::connect(retry_timer_, &QTimer::timeout, &library_, [this] { on_low_timer(); });
    trim_timer_ = new QTimer(&library_);
    QObject::connect(trim_timer_, &QTimer::timeout, &library_, [this] {
        try {
            release_idle_frames();
        } catch (...) {
            log::debug("素材池残留帧回收失败");
        }
    });
}

LibraryWarming::~LibraryWarming() {
    // Workers still running see their batch stale and leave.
    state_->generation.fetch_add(1);
    state_->interaction_cleared.notify_all();
}

WarmItem LibraryWarming::item_of(Clip* clip) const {
    WarmItem item;
    item.clip = ClipRef(clip);
    item.path = clip->path();
    item.adoptable = clip->first_frame_warm_adoptable();
    item.trivial = clip->first_frame_warm_trivial();
    return item;
}

bool LibraryWarming::claim_shared_warm() {
    const auto& shared = library_.shared_media();
    return !shared || shared->claim_warm(&library_);
}

void LibraryWarming::schedule_high_priority_warm() {
    if (!library_.has_source_files() || !state_->enabled.load())
        return;
    state_->peer.store(!claim_shared_warm());
    WarmBatch batch;
    const std::map<std::string, Clip*> created = library_.movies();
    for (const std::string& name : library_.priority().high)
        if (const auto found = created.find(name); found != created.end())
            batch.items.push_back(item_of(found->second));
    batch.workers = HIGH_PRIORITY_WORKERS;
    batch.first_frames = library_.prewarm_policy() != "minimal";
    batch.peer_wait_s = timing_.peer_first_frame_wait_s;
    const double jitter = timing_.jitter_s ? timing_.jitter_s() : default_jitter();
    start_warm_thread("pet-warm-high", state_, [state = state_, batch, jitter]() mutable {
        if (state->paused.load())
            return;
        const std::uint64_t generation = state->generation.load();
        // Pets starting together do not start their decoders at one instant.
        std::this_thread::sleep_for(Seconds(std::max(0.0, jitter)));
        if (!state->current(generation))
            return;
        batch.generation = generation;
        batch.cancelled = [&state = *state, generation] {
            return !state.current(generation) || session_ending();
        };
        warm_batch(*state, batch);
    });
}

void LibraryWarming::schedule_low_priority_warm() {
    if (!state_->enabled.load())
        return;
    state_->peer.store(!claim_shared_warm());
    if (!state_->peer.load())
        low_timer_->start(timing_.low_priority_delay_ms);
    if (!trim_timer_->isActive())
        trim_timer_->start(timing_.idle_trim_interval_ms);
}

void LibraryWarming::on_low_timer() {
    const std::vector<std::string>& low = library_.priority().low;
    if (state_->paused.load() || state_->peer.load() || low.empty())
        return;
    {
        std::lock_guard guard(state_->pool_lock);
        if (state_->low_done || state_->low_in_flight)
            return;
    }
    if (!library_.frameseq_judged()) {
        // Built now, the pool's clips would be WebM clips of names whose
        // frame sequences are still being judged.
        retry_timer_->start(timing_.low_priority_delay_ms);
        return;
    }
    if (interaction_holders() > 0) {
        // No clip is built during an interaction; the pass goes on soon
        // after it ends rather than two seconds later.
        retry_timer_->start(timing_.interaction_retry_ms);
        return;
    }
    WarmBatch batch;
    for (const std::string& name : low) {
        try {
            batch.items.push_back(item_of(library_.movie(name)));
        } catch (...) {
        }
    }
    retry_timer_->stop();
    {
        std::lock_guard guard(state_->pool_lock);
        state_->low_in_flight = true;
        batch.generation = state_->generation.load();
    }
    batch.workers = LOW_PRIORITY_WORKERS;
    batch.yield_to_interaction = true;
    batch.cancelled = [] { return session_ending(); };
    batch.first_frames = library_.prewarm_policy() == "full";
    batch.peer_wait_s = timing_.peer_first_frame_wait_s;
    QPointer<MovieLibrary> library(&library_);
    const bool started =
        start_warm_thread("pet-warm-low", state_, [state = state_, batch, library] {
            try {
                warm_batch(*state, batch);
            } catch (...) {
            }
            {
                std::lock_guard guard(state->pool_lock);
                state->low_done = state->current(batch.generation);
                state->low_in_flight = false;
            }
            post_to_gui([library] {
                if (library)
                    emit library->low_warm_batch_finished();
            });
        });
    if (!started) {
        std::lock_guard guard(state_->pool_lock);
        state_->low_in_flight = false;
    }
}

bool LibraryWarming::low_pool_incomplete() const {
    const std::map<std::string, Clip*> created = library_.movies();
    for (const std::string& name : library_.priority().low)
        if (created.count(name) == 0 && library_.clip_kind(name).resource.size() > 0)
            return true;
    std::lock_guard guard(state_->pool_lock);
    return !state_->low_done;
}

void LibraryWarming::restart_low_timer_if_needed() {
    if (!low_timer_->isActive() && low_pool_incomplete())
        low_timer_->start(timing_.low_priority_delay_ms);
}

void LibraryWarming::on_low_batch_finished() {
    if (state_->paused.load() || !state_->enabled.load() || state_->peer.load())
        return;
    restart_low_timer_if_needed();
}

void LibraryWarming::pause_warm() {
    state_->paused.store(true);
    low_timer_->stop();
    retry_timer_->stop();
    trim_timer_->stop();
    state_->generation.fetch_add(1);
    for (const auto& [name, clip] : library_.movies()) {
        try {
            clip->cancel_warm();
        } catch (...) {
        }
    }
    {
        std::lock_guard guard(state_->interaction_lock);
        state_->holders = 0;
    }
    state_->interaction_cleared.notify_all();
}

void LibraryWarming::resume_warm() {
    if (!state_->enabled.load())
        return;
    state_->paused.store(false);
    if (!trim_timer_->isActive())
        trim_timer_->start(timing_.idle_trim_interval_ms);
    // The owner may have left since this library last claimed.
    state_->peer.store(!claim_shared_warm());
    if (state_->peer.load())
        return;
    restart_low_timer_if_needed();
}

void LibraryWarming::set_prewarm_enabled(bool enabled, std::optional<bool> visible) {
    if (enabled == state_->enabled.load())
        return;
    if (!enabled) {
        state_->enabled.store(false);
        pause_warm();
        return;
    }
    state_->enabled.store(true);
    if (visible == false)
        return;  // a hidden pet stays paused until it is shown
    state_->paused.store(false);
    schedule_high_priority_warm();
    schedule_low_priority_warm();
}

std::uint64_t LibraryWarming::begin_interaction() {
    std::lock_guard guard(state_->interaction_lock);
    ++state_->holders;
    return state_->generation.load();
}

void LibraryWarming::end_interaction(std::optional<std::uint64_t> token) {
    // A release from before a pause: the pause already dropped every holder.
    if (token && *token != state_->generation.load())
        return;
    bool cleared = false;
    {
        std::lock_guard guard(state_->interaction_lock);
        state_->holders = std::max(0, state_->holders - 1);
        cleared = state_->holders == 0;
    }
    if (cleared)
        state_->interaction_cleared.notify_all();
}

int LibraryWarming::interaction_holders() const {
    std::lock_guard guard(state_->interaction_lock);
    return state_->holders;
}

void LibraryWarming::warm_predicted(const std::string& name) {
    if (state_->paused.load() || !state_->enabled.load() || session_ending())
        return;
    const ClipRef clip(library_.movie(name));
    const std::uint64_t generation = state_->generation.load();
    start_warm_thread("pet-warm-next", state_, [state = state_, clip, generation] {
        try {
            if (!state->wait_interactions_clear(generation) || !state->current(generation))
                return;
            const bool timed = perfstats::ENABLED.load();
            const double start = timed ? perfstats::clock() : 0.0;
            clip.with_clip([](Clip& target) { target.warm_first_frame(); });
            if (timed)
                perfstats::time("prewarm.ff_ms", perfstats::clock() - start);
        } catch (...) {
        }
    });
}

std::size_t LibraryWarming::release_idle_frames() {
    std::vector<Clip*> clips;
    for (const auto& [name, clip] : library_.movies())
        clips.push_back(clip);
    return release_idle_frames_of(clips);
}

void LibraryWarming::begin_shutdown() {
    state_->shut_down.store(true);
    pause_warm();
    hand_token_over();
}

// A pet that exits never leaves its character without a warm owner.
void LibraryWarming::hand_token_over() {
    const auto& shared = library_.shared_media();
    if (!shared || !shared->is_warm_owner(&library_))
        return;
    shared->release_warm(&library_);
    for (const QPointer<MovieLibrary>& other : MovieLibrary::live_libraries()) {
        if (!other || other.data() == &library_ || other->shared_media() != shared ||
            other->warming().shut_down())
            continue;
        other->schedule_low_priority_warm();
        return;
    }
}

bool LibraryWarming::low_pool_done() const {
    std::lock_guard guard(state_->pool_lock);
    return state_->low_done;
}

bool LibraryWarming::low_batch_in_flight() const {
    std::lock_guard guard(state_->pool_lock);
    return state_->low_in_flight;
}

bool LibraryWarming::low_timer_active() const {
    return low_timer_ && low_timer_->isActive();
}

int LibraryWarming::low_timer_remaining_ms() const {
    return low_timer_ ? low_timer_->remainingTime() : -1;
}

}  // namespace pet::media
