#include "pet/sprite/prewarm_worker.h"

#include <exception>

#include "pet/base/named_thread.h"
#include "pet/media/media_workers.h"

namespace pet::sprite {

PrewarmWorker& PrewarmWorker::shared() {
    // Never destroyed: jobs queued during the end of the process must find it.
    static auto* worker = new PrewarmWorker();
    return *worker;
}

PrewarmWorker::PrewarmWorker() = default;

PrewarmWorker::~PrewarmWorker() {
    stop();
}

void PrewarmWorker::ensure_started() {
    std::lock_guard guard(start_lock_);
    if (thread_) {
        return;
    }
    thread_ = std::make_shared<NamedThread>(PREWARM_THREAD_NAME);
    thread_->start([queue = queue_] {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock held(queue->lock);
                queue->wake.wait(held, [&] { return queue->stopping || !queue->jobs.empty(); });
                if (queue->stopping) {
                    return;
                }
                job = std::move(queue->jobs.front());
                queue->jobs.pop_front();
            }
            try {
                job();
            } catch (...) {
                // A warm-up that failed only makes the frame decode on demand.
            }
        }
    });
    // First-frame decodes reach the media caches: the end of the process
    // stops this thread before those are destroyed.
    media::MediaWorkers::instance().enlist(thread_, [queue = queue_] {
        std::lock_guard held(queue->lock);
        queue->stopping = true;
        queue->wake.notify_all();
    });
}

void PrewarmWorker::submit(std::function<void()> job) {
    ensure_started();
    std::lock_guard held(queue_->lock);
    if (queue_->stopping) {
        return;
    }
    queue_->jobs.push_back(std::move(job));
    queue_->wake.notify_one();
}

void PrewarmWorker::stop() {
    {
        std::lock_guard held(queue_->lock);
        queue_->stopping = true;
        queue_->jobs.clear();
        queue_->wake.notify_all();
    }
    std::lock_guard guard(start_lock_);
    if (thread_) {
        thread_->join_for(1.0);
    }
}

}  // namespace pet::sprite
