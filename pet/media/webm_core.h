// The part of a WebM clip that its worker threads touch: metadata, the
// reader and its decoder, the loop hand-shake, the fan-out hooks, the first
// frame and the retired readers. The clip object (webm_clip.h) owns it
// through a shared pointer; reader threads, probe threads and the orphan
// sweep hold it too, so none of them can outlive what they use.
//
// Lock roles:
// - reader_lock: the current thread and decoder process, the first-frame
//   processes and their generation, the unconfirmed processes; short holds.
// - proc_lock: the reader holds it while it ends and closes its decoder;
//   another thread only tries it (0.2 s) for a bare terminate.
// - ff_proc_lock: the same for first-frame decoders.
// - loop_lock: the reader's end-of-loop delivery against a re-arm.
// No blocking pipe read ever holds a lock.
#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <QImage>
#include <QString>

#include "pet/base/named_thread.h"
#include "pet/media/catalogue.h"
#include "pet/media/first_frame_registry.h"
#include "pet/media/frame_queue.h"
#include "pet/media/webm_fanout_hooks.h"
#include "pet/platform/spawned_process.h"
#include "pet/platform/thread_event.h"

namespace pet::media {

inline constexpr int WEBM_FRAME_BYTES = FRAME_BYTES;
inline constexpr std::size_t WEBM_QUEUE_CAPACITY = 8;
inline constexpr double WEBM_DEFAULT_FPS = 24.0;
inline constexpr double ENQUEUE_WAIT_S = 0.2;
inline constexpr double END_MARKER_PUT_TIMEOUT_S = 5.0;
inline constexpr double END_MARKER_PUT_SLICE_S = 0.5;
inline constexpr double LOOP_REARM_GRACE_S = 1.0;
inline constexpr double LOOP_REARM_ACK_TIMEOUT_S = 0.15;
inline constexpr int SUBSCRIBE_BUDGET_MS = 600;
inline constexpr double FEED_GRANT_POLL_S = 0.005;
inline constexpr double FEED_EMPTY_POLL_S = 0.002;
inline constexpr double RECYCLE_MIN_MINUTES = 2.0;
inline constexpr double RECYCLE_MAX_MINUTES = 120.0;
inline constexpr std::size_t RETIRED_WARN_ABOVE = 4;

// Retirement bounds.
inline constexpr std::size_t MAX_RETIRED_READERS = 1;
inline constexpr double RECLAIM_JOIN_TIMEOUT_S = 0.5;
inline constexpr double CLEANUP_RETIRE_GRACE_S = 2.0;
inline constexpr double CLEANUP_GRACE_JOIN_S = 0.05;
inline constexpr double SWEEP_JOIN_TIMEOUT_S = 0.05;
inline constexpr int CONFIRM_KILL_MAX = 6;
inline constexpr int UNCONFIRMED_KILL_MAX = 6;

// A reader that was replaced or stopped, kept until its thread has ended
// and its decoder is confirmed dead.
struct RetiredReader {
    std::shared_ptr<NamedThread> thread;
    std::shared_ptr<platform::SpawnedProcess> proc;  // null when it never started one
    int kill_attempts = 0;
    bool abandoned = false;
};

// A first-frame decoder whose cancel could not confirm its end.
struct UnconfirmedProc {
    std::shared_ptr<platform::SpawnedProcess> proc;
    int attempts = 0;
    bool abandoned = false;
    std::chrono::steady_clock::time_point since;
};

// What one fresh start hands its reader thread.
struct ReaderPlay {
    std::shared_ptr<platform::ThreadEvent> stop;
    std::shared_ptr<FrameQueue> queue;
    unsigned long long generation = 0;
    const NamedThread* self = nullptr;  // identity only, never used to reach the thread
    double speed = 1.0;                 // playback speed at the start
};

class WebMCore : public std::enable_shared_from_this<WebMCore> {
  public:
    explicit WebMCore(std::filesystem::path path);

    const std::filesystem::path path;
    const std::string path_text;

    // --- metadata ---------------------------------------------------------
    std::atomic<long long> frame_count{0};  // 0 = unknown
    std::atomic<double> duration{0.0};      // 0 = unknown
    std::atomic<double> fps{WEBM_DEFAULT_FPS};
    std::atomic<bool> frame_count_exact{false};
    std::atomic<bool> meta_bg_kicked{false};
    std::shared_ptr<NamedThread> meta_thread;  // GUI thread only

    // Makes frame count and duration known (caches, else a probe). From the
    // GUI thread, unless `through_warm`, a probe goes to a background thread.
    void ensure_meta(bool through_warm);

    // --- pacing -----------------------------------------------------------
    std::atomic<bool> paused{false};
    std::atomic<int> throttle_divisor{1};
    std::atomic<double> recycle_seconds{0.0};  // 0 = off

    // --- reader -----------------------------------------------------------
    std::atomic<unsigned long long> generation{0};
    std::mutex reader_lock;
    std::shared_ptr<NamedThread> thread;                    // reader_lock
    std::shared_ptr<platform::SpawnedProcess> reader_proc;  // reader_lock
    std::timed_mutex proc_lock;
    std::atomic<double> reader_born_at{0.0};  // monotonic seconds
    std::atomic<int> reader_loops{0};

    // The reader thread's body for one play.
    void run_reader(const ReaderPlay& play);

    // --- looping ----------------------------------------------------------
    std::mutex loop_lock;
    platform::ThreadEvent loop_gate;
    platform::ThreadEvent loop_ack;
    std::atomic<bool> rearm_pending{false};
    std::atomic<bool> boundary_marker_pending{false};
    std::atomic<bool> reader_parked{false};
    std::atomic<bool> soft_parked{false};

    // --- fan-out hooks ----------------------------------------------------
    std::shared_ptr<PublishSink> publish_sink() const;
    void set_publish_sink(std::shared_ptr<PublishSink> sink);
    std::shared_ptr<FeedSource> feed_source() const;
    void set_feed_source(std::shared_ptr<FeedSource> source);

    // --- first frame ------------------------------------------------------
    const std::shared_ptr<FirstFrameSlot> first = std::make_shared<FirstFrameSlot>();
    std::atomic<unsigned long long> first_frame_gen{0};
    std::vector<std::shared_ptr<platform::SpawnedProcess>> first_frame_procs;  // reader_lock
    std::timed_mutex ff_proc_lock;

    void warm_first_frame();
    void cancel_first_frame_warm();
    // Frame 0 held for this clip (null when none).
    QImage first_image();
    // With `first->lock` held: stores `image` unless one is cached; returns
    // the eviction victims for the caller to evict after unlocking.
    std::vector<EvictionDecision> store_first_frame_locked(const QImage& image);

    // --- retirement (GUI thread, except the unconfirmed list) -------------
    std::deque<RetiredReader> retired;
    std::vector<UnconfirmedProc> unconfirmed;  // reader_lock

    void reap_retired(double join_timeout);
    void enforce_retired_cap();
    bool confirm_or_keep(RetiredReader& record);
    // Hands a first-frame decoder that could not be confirmed dead to the
    // sweep (any thread).
    void track_unconfirmed(std::shared_ptr<platform::SpawnedProcess> process);
    void sweep_unconfirmed_procs();
    bool has_unconfirmed();

    // --- life -------------------------------------------------------------
    std::atomic<bool> cleaned{false};

    // Error reports reach the clip's errorOccurred on the GUI thread.
    void set_error_sink(std::function<void(const QString&)> sink);
    void report_error(const QString& message);

    // Decoder pid of the current reader (0 when none); for diagnostics.
    long long decoder_pid();

    static double monotonic_now();

  private:
    bool reader_stopped(const ReaderPlay& play) const;
    void run_local_reader(const ReaderPlay& play);
    // Algorithm of the feed: true when the play was handled.
    bool run_feed_reader(const ReaderPlay& play);
    bool put_end_marker(const ReaderPlay& play);
    bool loop_boundary(const ReaderPlay& play);
    bool recycle_due() const;
    bool put_throttled(const ReaderPlay& play, QueueItem item);
    QImage decode_first_qimage(unsigned long long claimed_gen);
    void take_header(double header_fps, double header_duration);

    mutable std::mutex hooks_lock_;
    std::shared_ptr<PublishSink> publish_sink_;
    std::shared_ptr<FeedSource> feed_source_;
    std::mutex error_sink_lock_;
    std::function<void(const QString&)> error_sink_;
};

}  // namespace pet::media
