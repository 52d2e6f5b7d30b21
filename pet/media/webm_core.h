// The part of a WebM clip that its worker threads touch: metadata, the
// reader and its decoder, the loop hand-shake, the fan-out hooks, the first
// frame and the retired readers. The clip object (webm_clip.h) owns it
// through a shared pointer; reader threads, probe threads and the orphan
// sweep hold it too, so none of them can outlive what they use.
//
// A reader never gives up its place itself: the current thread and decoder
// stay recorded until the clip retires them (a new play, a stop, cleanup),
// so whoever retires them also waits for them.
//
// Lock roles:
// - reader_lock_: the current reader (thread, decoder, stop), the
//   first-frame decoders and their generation, the unconfirmed decoders;
//   short holds.
// - proc_lock_: the reader holds it while it ends its decoder; another
//   thread only tries it (0.2 s) for a bare terminate.
// - ff_proc_lock_: the same for first-frame decoders.
// - loop_lock_: the reader's end-of-loop delivery, and its decision to go
//   on or let go, against a re-arm.
// - meta_lock_: the metadata probe thread and its stop.
// No blocking pipe read ever holds a lock.
#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QImage>

#include "pet/base/named_thread.h"
#include "pet/media/catalogue.h"
#include "pet/media/decoder_session.h"
#include "pet/media/first_frame_registry.h"
#include "pet/media/frame_queue.h"
#include "pet/media/webm_fanout_hooks.h"
#include "pet/platform/spawned_process.h"
#include "pet/platform/thread_event.h"

namespace pet::media {

class WorkerStop;

inline constexpr int WEBM_FRAME_BYTES = FRAME_BYTES;
inline constexpr std::size_t WEBM_QUEUE_CAPACITY = 8;
inline constexpr double WEBM_DEFAULT_FPS = 24.0;
inline constexpr double ENQUEUE_WAIT_S = 0.2;
inline constexpr double END_MARKER_PUT_TIMEOUT_S = 5.0;
inline constexpr double END_MARKER_PUT_SLICE_S = 0.5;
inline constexpr double LOOP_REARM_GRACE_S = 1.0;
inline constexpr double LOOP_REARM_SLICE_S = 0.05;
inline constexpr int SUBSCRIBE_BUDGET_MS = 600;
inline constexpr double FEED_GRANT_POLL_S = 0.005;
inline constexpr double FEED_EMPTY_POLL_S = 0.002;
inline constexpr double RECYCLE_MIN_MINUTES = 2.0;
inline constexpr double RECYCLE_MAX_MINUTES = 120.0;
inline constexpr std::size_t RETIRED_WARN_ABOVE = 4;
// A file that fails to decode is tried again only after a pause that
// doubles with every failure in a row, and given up after the last one:
// without this every play of a broken file would start a decoder at once.
inline constexpr double DECODE_RETRY_BACKOFF_S = 1.0;
inline constexpr int DECODE_GIVE_UP_AFTER = 4;
// A probe's ffprobe is killed by the stop; what is left is a short save.
inline constexpr double META_PROBE_JOIN_S = 1.0;

// Retirement bounds.
inline constexpr std::size_t MAX_RETIRED_READERS = 1;
inline constexpr double RECLAIM_JOIN_TIMEOUT_S = 0.5;
inline constexpr double CLEANUP_RETIRE_GRACE_S = 2.0;
inline constexpr double CLEANUP_GRACE_JOIN_S = 0.05;
inline constexpr double SWEEP_JOIN_TIMEOUT_S = 0.05;
inline constexpr int CONFIRM_KILL_MAX = 6;
inline constexpr int UNCONFIRMED_KILL_MAX = 6;

class WebMCore : public std::enable_shared_from_this<WebMCore> {
  public:
    explicit WebMCore(std::filesystem::path path);

    const std::filesystem::path& path() const { return path_; }
    const std::string& path_text() const { return path_text_; }

    // --- metadata ---------------------------------------------------------
    long long frame_count() const { return frame_count_.load(); }  // 0 = unknown
    double duration() const { return duration_.load(); }           // 0 = unknown
    double fps() const { return fps_.load(); }
    // Makes frame count and duration known (caches, else a probe). From the
    // GUI thread, unless `through_warm`, a probe goes to a background thread.
    void ensure_meta(bool through_warm);

    // --- pacing -----------------------------------------------------------
    bool paused() const { return paused_.load(); }
    // Returns the previous value.
    bool set_paused(bool value) { return paused_.exchange(value); }
    int throttle_divisor() const { return throttle_divisor_.load(); }
    // Returns the previous value.
    int set_throttle_divisor(int divisor) { return throttle_divisor_.exchange(divisor); }
    void set_recycle_seconds(double seconds) { recycle_seconds_.store(seconds); }
    // How long a looping reader waits at a loop end for a replay; a change
    // reaches a reader that is waiting already.
    void set_loop_rearm_grace(double seconds) { rearm_grace_s_.store(seconds); }

    // --- decode failures ----------------------------------------------------
    // A play or first-frame decode that failed, or one that produced a frame.
    void note_decode_failure();
    void note_decode_success();
    // No decode may start now: within the pause after a failure, or for good
    // once the file was given up.
    bool decode_held_back() const;
    bool decode_given_up() const { return failed_decodes_.load() >= DECODE_GIVE_UP_AFTER; }
    // The first pause (later ones double it).
    void set_decode_retry_backoff(double seconds) { retry_backoff_s_.store(seconds); }

    // --- plays (GUI thread) -------------------------------------------------
    // Retires the current reader and starts a fresh one that feeds `queue`
    // at playback speed `speed`. Returns the new reader's thread (started);
    // throws std::system_error when no thread can be made.
    std::shared_ptr<NamedThread> begin_play(std::shared_ptr<FrameQueue> queue, double speed);
    // Takes the current reader and its decoder, then stops both; what has
    // not ended yet is kept as retired and, unless cleaned, swept.
    void retire_reader();
    // The reader waits at a loop end, its end of play delivered.
    bool parked_at_loop_end() const;
    // Hands the waiting reader the next loop: takes back the end marker it
    // queued (keeping the next loop's frames). False when the reader has
    // already let go.
    bool rearm_loop(FrameQueue& queue);
    // The consumer took a play's end marker: a looping reader's re-arm
    // grace runs from now (GUI thread).
    void note_end_consumed() { end_consumed_at_.store(monotonic_now()); }
    bool soft_parked() const { return soft_parked_.load(); }
    void set_soft_parked(bool value) { soft_parked_.store(value); }
    bool reader_alive() const;
    // Pid of the current reader's decoder while it runs, else 0.
    long long decoder_pid() const;
    unsigned long long generation() const { return generation_.load(); }
    std::size_t retired_count() const { return retired_.size(); }

    // --- fan-out hooks ----------------------------------------------------
    std::shared_ptr<PublishSink> publish_sink() const;
    void set_publish_sink(std::shared_ptr<PublishSink> sink);
    std::shared_ptr<FeedSource> feed_source() const;
    void set_feed_source(std::shared_ptr<FeedSource> source);

    // --- first frame ------------------------------------------------------
    const std::shared_ptr<FirstFrameSlot>& first_slot() const { return first_; }
    void warm_first_frame();
    void cancel_warm();
    // Frame 0 held for this clip, whole (null when none).
    QImage first_image();
    // Keeps `image` as frame 0 unless one is held or the slot is busy.
    void offer_first_frame(const QImage& image);

    // --- end of life ------------------------------------------------------
    bool cleaned() const { return cleaned_.load(); }
    // Terminal: no play starts again, the first frame and the metadata
    // probe are dropped, the reader is retired and waited for (about 2.5 s
    // at most; not at all once the program quits, whose end waits for all
    // media workers together); what has not ended is left to the orphan
    // sweep.
    void shut_down();
    // One round of the orphan sweep (GUI thread).
    void sweep();
    // Nothing of the clip is left to confirm (GUI thread).
    bool settled() const { return retired_.empty() && !has_unconfirmed(); }

  private:
    // What one fresh start hands its reader thread.
    struct ReaderPlay {
        std::shared_ptr<platform::ThreadEvent> stop;
        std::shared_ptr<FrameQueue> queue;
        unsigned long long generation = 0;
        const NamedThread* self = nullptr;  // identity only, never used to reach the thread
        double speed = 1.0;                 // playback speed at the start
    };
    // The current reader (reader_lock_).
    struct CurrentReader {
        std::shared_ptr<NamedThread> thread;
        std::shared_ptr<platform::SpawnedProcess> proc;  // null until its decoder runs
        std::shared_ptr<platform::ThreadEvent> stop;
    };
    // A reader that was replaced or stopped, kept until its thread has ended
    // and its decoder is confirmed dead.
    struct RetiredReader {
        std::shared_ptr<NamedThread> thread;
        std::shared_ptr<platform::SpawnedProcess> proc;  // null when it never started one
        int kill_attempts = 0;
        bool abandoned = false;
    };
    // A decoder whose end could not be confirmed.
    struct UnconfirmedProc {
        std::shared_ptr<platform::SpawnedProcess> proc;
        int attempts = 0;
        bool abandoned = false;
        std::chrono::steady_clock::time_point since;
    };

    // Reader thread (webm_reader.cpp).
    void run_reader(const ReaderPlay& play);
    bool reader_stopped(const ReaderPlay& play) const;
    void run_local_reader(const ReaderPlay& play);
    // Algorithm of the feed: true when the play was handled.
    bool run_feed_reader(const ReaderPlay& play);
    bool put_end_marker(const ReaderPlay& play, const QString& error = {});
    bool loop_boundary(const ReaderPlay& play);
    // When a reader parked at `parked_at` stops waiting for a re-arm.
    double rearm_deadline(double parked_at) const;
    bool recycle_due() const;
    bool put_throttled(const ReaderPlay& play, QueueItem item);
    void take_header(double header_fps, double header_duration);
    void reset_loop_state();

    // Metadata (webm_core.cpp).
    void take_exact_meta(long long frames, double seconds);
    void start_meta_probe();
    void probe_meta(WorkerStop* stop);
    // Stops the probe; with `wait`, waits for it within its bound.
    void stop_meta_probe(bool wait);

    // First frame (webm_first_frame.cpp).
    // Frame 0 cut to its visible box, from the shared table or a decode.
    VisibleFrame decode_first_part(unsigned long long claimed_gen);
    // With `first_->lock` held: stores `part` unless one is cached; returns
    // the eviction victims for the caller to evict after unlocking.
    std::vector<EvictionDecision> store_first_frame_locked(VisibleFrame part);

    // Retirement (webm_retirement.cpp; GUI thread, except the unconfirmed list).
    void reap_retired(double join_timeout);
    void enforce_retired_cap();
    bool confirm_or_keep(RetiredReader& record);
    void wait_for_retired(double grace);
    // Hands a decoder that could not be confirmed dead to the sweep (any thread).
    void track_unconfirmed(std::shared_ptr<platform::SpawnedProcess> process);
    void sweep_unconfirmed_procs();
    bool has_unconfirmed() const;

    static double monotonic_now();

    const std::filesystem::path path_;
    const std::string path_text_;

    std::atomic<long long> frame_count_{0};
    std::atomic<double> duration_{0.0};
    std::atomic<double> fps_{WEBM_DEFAULT_FPS};
    std::atomic<bool> frame_count_exact_{false};
    std::mutex meta_lock_;
    std::shared_ptr<NamedThread> meta_thread_;  // meta_lock_
    std::shared_ptr<WorkerStop> meta_stop_;     // meta_lock_
    // The probe a warm worker runs itself, stopped by cancel_warm.
    std::shared_ptr<WorkerStop> warm_meta_stop_;  // meta_lock_

    std::atomic<bool> paused_{false};
    std::atomic<int> throttle_divisor_{1};
    std::atomic<double> recycle_seconds_{0.0};  // 0 = off
    std::atomic<double> rearm_grace_s_{LOOP_REARM_GRACE_S};

    std::atomic<int> failed_decodes_{0};  // in a row
    std::atomic<double> retry_at_{0.0};   // monotonic seconds
    std::atomic<double> retry_backoff_s_{DECODE_RETRY_BACKOFF_S};

    std::atomic<unsigned long long> generation_{0};
    mutable std::mutex reader_lock_;
    CurrentReader reader_;  // reader_lock_
    DecoderEndLock proc_lock_;
    std::atomic<double> reader_born_at_{0.0};  // monotonic seconds
    std::atomic<int> reader_loops_{0};

    std::mutex loop_lock_;
    platform::ThreadEvent loop_gate_;
    std::atomic<double> end_consumed_at_{0.0};  // monotonic seconds, 0 = not yet
    std::atomic<bool> rearm_pending_{false};
    std::atomic<bool> boundary_marker_pending_{false};
    std::atomic<bool> reader_parked_{false};
    std::atomic<bool> soft_parked_{false};

    mutable std::mutex hooks_lock_;
    std::shared_ptr<PublishSink> publish_sink_;
    std::shared_ptr<FeedSource> feed_source_;

    const std::shared_ptr<FirstFrameSlot> first_ = std::make_shared<FirstFrameSlot>();
    std::atomic<unsigned long long> first_frame_gen_{0};
    std::vector<std::shared_ptr<platform::SpawnedProcess>> first_frame_procs_;  // reader_lock_
    DecoderEndLock ff_proc_lock_;

    std::deque<RetiredReader> retired_;         // GUI thread
    std::vector<UnconfirmedProc> unconfirmed_;  // reader_lock_
    std::atomic<bool> cleaned_{false};
};

}  // namespace pet::media
