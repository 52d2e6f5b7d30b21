// The one background thread of the behaviour, "sprite-prewarm", shared by
// every controller of the process: it decodes first frames (landing idles,
// predicted animations) off the GUI thread, one job at a time in submission
// order, so a storm of collisions queues its jobs behind each other instead
// of starting decoders side by side.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace pet {
class NamedThread;
}  // namespace pet

namespace pet::sprite {

inline constexpr const char PREWARM_THREAD_NAME[] = "sprite-prewarm";

// Where a controller queues its background jobs; tests record them instead.
class PrewarmQueue {
  public:
    virtual ~PrewarmQueue() = default;
    // Any failure of the job is its own business: the worker swallows it.
    virtual void submit(std::function<void()> job) = 0;
};

class PrewarmWorker final : public PrewarmQueue {
  public:
    // The process's worker, started on first use; stopped only by the end
    // of the process (through the media workers' exit stop).
    static PrewarmWorker& shared();

    PrewarmWorker();
    ~PrewarmWorker() override;
    PrewarmWorker(const PrewarmWorker&) = delete;
    PrewarmWorker& operator=(const PrewarmWorker&) = delete;

    void submit(std::function<void()> job) override;
    // Ends the thread after the job in hand; queued jobs are dropped.
    void stop();

  private:
    // Shared with the thread body, which may outlive this object.
    struct Queue {
        std::mutex lock;
        std::condition_variable wake;
        std::deque<std::function<void()>> jobs;
        bool stopping = false;
    };
    void ensure_started();

    std::shared_ptr<Queue> queue_ = std::make_shared<Queue>();
    std::shared_ptr<NamedThread> thread_;
    std::mutex start_lock_;
};

}  // namespace pet::sprite
