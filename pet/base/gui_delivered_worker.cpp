#include "pet/base/gui_delivered_worker.h"

#include <QMetaObject>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <utility>

#include "pet/base/logging.h"
#include "pet/base/named_thread.h"

namespace pet {

// What a job reaches the GUI thread through; emptied at shutdown.
struct GuiDeliveredWorker::Delivery {
    std::mutex lock;
    QObject* context = nullptr;
    std::atomic<bool> cancel{false};
};

GuiDeliveredWorker::GuiDeliveredWorker(std::string thread_name, std::string straggler_log)
    : thread_name_(std::move(thread_name)),
      straggler_log_(std::move(straggler_log)),
      delivery_(std::make_shared<Delivery>()),
      context_(std::make_unique<QObject>()) {
    delivery_->context = context_.get();
}

GuiDeliveredWorker::~GuiDeliveredWorker() {
    shutdown(0.0);
}

bool GuiDeliveredWorker::shut_down() const {
    return delivery_->cancel.load();
}

void GuiDeliveredWorker::reap() {
    std::erase_if(workers_, [](const std::unique_ptr<NamedThread>& worker) {
        return !worker->alive() && worker->join_for(0.0);
    });
}

int GuiDeliveredWorker::running() {
    reap();
    return int(workers_.size());
}

bool GuiDeliveredWorker::start(Job job) {
    if (shut_down()) {
        return false;
    }
    reap();
    auto worker = std::make_unique<NamedThread>(thread_name_);
    worker->start([job = std::move(job), delivery = delivery_] {
        std::function<void()> answer = job(delivery->cancel);
        std::lock_guard guard(delivery->lock);
        if (delivery->context != nullptr && answer) {
            // Queued on the context: runs only while it lives, and not
            // after shutdown even when it was queued before.
            QMetaObject::invokeMethod(
                delivery->context,
                [answer = std::move(answer), delivery] {
                    if (!delivery->cancel.load()) {
                        answer();
                    }
                },
                Qt::QueuedConnection);
        }
    });
    workers_.push_back(std::move(worker));
    return true;
}

bool GuiDeliveredWorker::shutdown(double bound_s) {
    {
        std::lock_guard guard(delivery_->lock);
        delivery_->context = nullptr;
    }
    delivery_->cancel = true;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(
                           std::chrono::duration<double>(std::max(0.0, bound_s)));
    bool all = true;
    for (const std::unique_ptr<NamedThread>& worker : workers_) {
        const double left = std::chrono::duration<double>(deadline - Clock::now()).count();
        all = worker->join_for(std::max(0.0, left)) && all;
    }
    reap();
    if (!all && !straggler_log_.empty()) {
        log::warning(straggler_log_);
    }
    return all;
}

}  // namespace pet
