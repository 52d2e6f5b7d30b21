// The background warming of one media library: metadata and first frames
// of its clips read ahead of their first play, so that starting an
// animation never waits on a decoder start.
//
// The interaction clips are warmed right after start; the rest of the pool
// two seconds later, by the one library of the character that holds the
// warm-owner token (its siblings find those first frames in the
// cross-library table). Workers yield to the user's interactions, stop when
// the pet is hidden, and every pause makes their batch stale through the
// warm generation. It also trims the decoded frames stopped clips keep.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>
#include <QString>

#include "pet/media/clip.h"

class QTimer;

namespace pet::media {

class MovieLibrary;

inline constexpr int IDLE_FRAME_TRIM_INTERVAL_MS = 10000;
inline constexpr int LOW_PRIORITY_WARM_DELAY_MS = 2000;
inline constexpr int INTERACTION_RETRY_MS = 50;
inline constexpr double PEER_FIRST_FRAME_WAIT_S = 2.0;
inline constexpr double PEER_FIRST_FRAME_POLL_S = 0.02;
inline constexpr double INTERACTION_POLL_S = 0.05;
inline constexpr double HIGH_PRIORITY_JITTER_S = 0.05;
inline constexpr int HIGH_PRIORITY_WORKERS = 3;
inline constexpr int LOW_PRIORITY_WORKERS = 1;

// Delays and the jitter draw, replaceable so that tests need no long waits.
struct WarmTiming {
    int low_priority_delay_ms = LOW_PRIORITY_WARM_DELAY_MS;
    int interaction_retry_ms = INTERACTION_RETRY_MS;
    int idle_trim_interval_ms = IDLE_FRAME_TRIM_INTERVAL_MS;
    double peer_first_frame_wait_s = PEER_FIRST_FRAME_WAIT_S;
    // Seconds before the high-priority pass; else uniform in 0..0.05.
    std::function<double()> jitter_s;
};

// What the worker threads share with the GUI thread. The flags are written
// on the GUI thread and read by workers without a lock.
struct WarmState {
    std::atomic<bool> enabled{true};
    std::atomic<bool> paused{false};
    std::atomic<bool> shut_down{false};
    std::atomic<bool> peer{false};
    std::atomic<std::uint64_t> generation{0};

    std::mutex interaction_lock;
    std::condition_variable interaction_cleared;
    int holders = 0;  // interaction_lock

    std::mutex pool_lock;
    bool low_in_flight = false;  // pool_lock
    bool low_done = false;       // pool_lock

    // Waits until no interaction is held; false when paused or the
    // generation moved on meanwhile.
    bool wait_interactions_clear(std::uint64_t generation);
    bool current(std::uint64_t generation) const {
        return !paused.load() && this->generation.load() == generation;
    }
};

// One clip as a warm worker sees it, its traits read on the GUI thread.
struct WarmItem {
    ClipRef clip;
    std::optional<QString> path;
    bool adoptable = false;
    bool trivial = false;
};

struct WarmBatch {
    std::vector<WarmItem> items;
    int workers = 1;
    bool yield_to_interaction = false;
    std::uint64_t generation = 0;
    std::function<bool()> cancelled;  // may be empty
    bool first_frames = false;
    double peer_wait_s = PEER_FIRST_FRAME_WAIT_S;
};

// Metadata of every clip, then (unless off or paused by then) first frames;
// the phases never overlap. Any thread; failures of single clips ignored.
void warm_batch(WarmState& state, const WarmBatch& batch);

// Frees the decoded frames of clips that neither play nor have a live
// reader, and clears their display frame unless parked at a loop end.
// Returns the bytes freed.
std::size_t release_idle_frames_of(const std::vector<Clip*>& clips);

class LibraryWarming {
  public:
    LibraryWarming(MovieLibrary& library, bool enabled, WarmTiming timing);
    ~LibraryWarming();
    LibraryWarming(const LibraryWarming&) = delete;
    LibraryWarming& operator=(const LibraryWarming&) = delete;

    void schedule_high_priority_warm();
    void schedule_low_priority_warm();
    void set_prewarm_enabled(bool enabled, std::optional<bool> visible);
    bool warm_allowed() const { return state_->enabled.load() && !state_->paused.load(); }
    bool prewarm_enabled() const { return state_->enabled.load(); }
    void pause_warm();
    void resume_warm();
    bool claim_shared_warm();
    std::uint64_t begin_interaction();
    void end_interaction(std::optional<std::uint64_t> token);
    void warm_predicted(const std::string& name);
    std::size_t release_idle_frames();
    // Sets the shutdown flag, pauses and hands the token to a sibling.
    void begin_shutdown();

    // --- read by the library and tests ------------------------------------
    bool paused() const { return state_->paused.load(); }
    bool shut_down() const { return state_->shut_down.load(); }
    bool warm_peer() const { return state_->peer.load(); }
    std::uint64_t generation() const { return state_->generation.load(); }
    int interaction_holders() const;
    bool low_pool_done() const;
    bool low_batch_in_flight() const;
    bool low_timer_active() const;
    int low_timer_remaining_ms() const;

    // Delivered on the GUI thread when a low-priority batch has ended.
    void on_low_batch_finished();

  private:
    void on_low_timer();
    void restart_low_timer_if_needed();
    bool low_pool_incomplete() const;
    void hand_token_over();
    WarmItem item_of(Clip* clip) const;

    MovieLibrary& library_;
    const WarmTiming timing_;
    const std::shared_ptr<WarmState> state_ = std::make_shared<WarmState>();
    QPointer<QTimer> low_timer_;
    QPointer<QTimer> retry_timer_;
    QPointer<QTimer> trim_timer_;
};

}  // namespace pet::media
