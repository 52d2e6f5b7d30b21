// The worker threads of the media layer (clip readers, metadata probes) as
// the end of the process sees them.
//
// A worker is enlisted with the way to stop it when it starts. When the
// application object is destroyed, or at std::exit when it never is, every
// worker still running is stopped and joined within one bound, before the
// process-wide objects that workers use (the metadata caches, the log, the
// diagnostics) are destroyed: a worker left running would otherwise touch
// them after their destructors, and save through dangling paths.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "pet/base/named_thread.h"
#include "pet/platform/spawned_process.h"

class QCoreApplication;

namespace pet::media {

// Bound of the whole stop at the end of the process: a reader needs up to a
// second to confirm its decoder's end.
inline constexpr double WORKERS_EXIT_JOIN_S = 3.0;

// The stop of one worker, shared by the worker and whoever stops it.
class WorkerStop {
  public:
    // Marks the stop, after a touch in progress, and kills the worker's
    // current child so that a blocking read on it ends. Repeatable.
    void request();
    bool requested() const;

    // Runs `work` unless the stop was requested first; a request made
    // meanwhile waits for it. A worker reaches process-wide objects only
    // through this, so none is reached once its stop has returned.
    bool touch(const std::function<void()>& work);

    // The child a stop kills; killed at once when the stop came first.
    void hold_child(std::shared_ptr<platform::SpawnedProcess> child);

  private:
    mutable std::mutex lock_;
    bool requested_ = false;
    std::shared_ptr<platform::SpawnedProcess> child_;
};

class MediaWorkers {
  public:
    // Never destroyed: the end of the process uses it after every static.
    static MediaWorkers& instance();

    // Any thread. `thread` has been started; `stop` makes it end soon and
    // must not block. Ended workers are dropped on the way.
    void enlist(std::shared_ptr<NamedThread> thread, std::function<void()> stop);

    // Stops every enlisted worker, then waits at most `bound` seconds in all
    // for them to end. Returns how many still run; those stay enlisted.
    std::size_t stop_all(double bound);

    // Enlisted workers still running.
    std::size_t running() const;

  private:
    MediaWorkers() = default;
    struct Worker {
        std::shared_ptr<NamedThread> thread;
        std::function<void()> stop;
    };
    // Under lock_: the exit hooks, each registered once it can be.
    void arm_exit_hooks_locked();

    mutable std::mutex lock_;
    std::vector<Worker> workers_;
    bool atexit_armed_ = false;
    const QCoreApplication* armed_app_ = nullptr;  // cleared when it goes
};

}  // namespace pet::media
