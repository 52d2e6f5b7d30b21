// The decoding side of frame-sequence playback: the frame paths a clip and
// its workers share, the prefetch worker that decodes one frame per request
// on a shared prefetch thread, the three process-wide prefetch threads with
// their bounded shutdown, and the registry that keeps track of every worker
// until its Qt object has been destroyed.
//
// A worker is created on the GUI thread, moved to its prefetch thread and
// deleted only there, by its own retire step: it runs after every prefetch
// queued before it, so its `retired` reaches the clip after its last
// `loaded`. Nothing is ever deleted across threads, and a prefetch thread is
// never terminated.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <QImage>
#include <QObject>
#include <QThread>

#include "pet/media/decoded_frames.h"

namespace pet::media {

inline constexpr int PREFETCH_THREADS = 3;
inline constexpr int PREFETCH_SHUTDOWN_WAIT_MS = 2000;
inline constexpr const char* PREFETCH_THREAD_PREFIX = "frameseq-prefetch-";
// Frames after the asked one that a worker decodes in the same wake, while
// its caches are warm: a playing clip then wakes its thread once for every
// few frames instead of once per frame.
inline constexpr int PREFETCH_READ_AHEAD = 3;

// Frame i (from 0) of a directory: "f_%04d.webp" of i + 1 when meta.json
// gave the count, else the i-th "f_*.webp" by name, listed once on first
// need. Any thread.
class FramePaths {
  public:
    // known_count > 0: no listing is ever made.
    FramePaths(std::filesystem::path directory, int known_count);

    int count() const;
    // Empty outside 0..count - 1.
    std::filesystem::path path(int index) const;

  private:
    void list_once() const;

    const std::filesystem::path directory_;
    const int known_count_;
    mutable std::once_flag listed_;
    mutable std::vector<std::filesystem::path> listing_;
};

// Every frame decode of frame-sequence playback goes through this and
// gives the frame's visible part (see decode_sequence_frame): libwebp (at
// `size` when valid and smaller, see decode_webp) unless a test installed
// another, which decodes a whole frame at full size, cut here as the frame
// cache would. Returns the previous decoder; an empty one restores libwebp.
// A frame that fails has a null image. Any thread.
using FrameDecoder = std::function<QImage(const std::filesystem::path&)>;
FrameDecoder set_frame_decoder(FrameDecoder decoder);
VisibleFrame decode_frame(const std::filesystem::path& path, QSize size = {});
// The frame as the decoded frames keep it at `size`, else decoded and kept
// there for the next pet or pass that asks.
VisibleFrame kept_or_decoded_frame(const std::filesystem::path& path, QSize size);

class PrefetchWorker;

// A frame a worker handed over, waiting for its clip's next tick.
struct DeliveredFrame {
    int index = -1;
    QSize size;  // the size asked for, the key the frame is kept under
    VisibleFrame frame;
};

// What outlives a worker: whether its Qt object still exists, and whether
// its retire request went out. Shared by the worker, its clip and the
// registries; every operation is safe from any thread.
class WorkerSlot {
  public:
    bool alive() const;
    // Makes (index, size) the worker's one wanted frame and queues a
    // prefetch unless one is queued already: a clip that asks again, or
    // for a newer frame, replaces its request instead of adding to the
    // thread's queue, so a saturated thread never piles up stale decodes.
    // `ahead` following frames (at most PREFETCH_READ_AHEAD) are decoded
    // into the decoded frames after it while no other prefetch waits.
    // False when the worker is gone or retiring.
    bool post_prefetch(int index, QSize size, int ahead = 0);
    // At most once per worker: retire() directly when the worker lives on
    // the calling thread, else queued to its thread. False when nothing was
    // posted (already posted, or the worker is gone).
    bool post_retire_request();
    // The frames handed over since the last call, oldest first. The clip
    // takes them on its own tick: a delivery wakes nobody.
    std::vector<DeliveredFrame> take_delivered();
    // The clip stopped (it ended, or its pet switched to another clip): the
    // wanted frame and any reading ahead are dropped, and so is what was
    // handed over and not taken.
    void cancel();

  private:
    friend class PrefetchWorker;
    mutable std::mutex lock_;
    // The wanted frame, taken by the worker when its queued prefetch runs,
    // with the cancel count it was asked under.
    bool take_wanted(int& index, QSize& size, int& ahead, unsigned& asked_under);
    // A newer ask, a cancel (or the retire) came: reading ahead gives way.
    bool asked_again(unsigned asked_under) const;
    // Dropped when a cancel came since the frame was asked for.
    void deliver(int index, QSize size, VisibleFrame frame, unsigned asked_under);
    std::vector<DeliveredFrame> delivered_;
    unsigned cancels_ = 0;

    PrefetchWorker* worker_ = nullptr;
    bool retire_posted_ = false;
    bool prefetch_queued_ = false;
    int wanted_index_ = -1;
    QSize wanted_size_;
    int wanted_ahead_ = 0;
};

class PrefetchWorker : public QObject {
    Q_OBJECT

  public:
    // Registers itself among the live workers.
    explicit PrefetchWorker(std::shared_ptr<FramePaths> paths);
    ~PrefetchWorker() override;

    const std::shared_ptr<WorkerSlot>& slot() const { return slot_; }

    // On the worker's thread: decodes the slot's wanted frame at its size,
    // or takes it from the decoded frames, keeps it there and hands it over
    // through the slot (a failure gives a null image); then decodes the
    // frames it was asked to read ahead into the decoded frames, until a
    // newer ask of its own, a cancel or any other worker's prefetch waits.
    // Nothing once the worker retires or the prefetch threads shut down.
    void prefetch_wanted();
    // On the worker's thread: lets the frame paths go, emits `retired` and
    // schedules its own deletion there.
    void retire();

  signals:
    void retired();

  private:
    std::shared_ptr<FramePaths> paths_;
    const std::shared_ptr<WorkerSlot> slot_ = std::make_shared<WorkerSlot>();
};

// Releases the registry entries of workers whose Qt object is gone; returns
// how many.
int release_gone_workers();
std::size_t live_worker_count();

// One of the shared prefetch threads, handed out in turn. Threads that no
// longer run are dropped and replaced first. GUI thread.
QThread* shared_prefetch_thread();
// The current threads (diagnostics and tests).
std::vector<QThread*> shared_prefetch_threads();
// Asks every thread to quit, then waits up to 2000 ms for each; one that
// does not end is logged and left running. Prefetches still queued then
// are dropped undecoded. Bound to aboutToQuit and to the
// process exit; a later clip creates new threads.
void shutdown_shared_prefetch();

}  // namespace pet::media
