#include "pet/app/gui_delivered_worker.h"

#include <QMetaObject>

#include <mutex>
#include <utility>

#include "pet/base/logging.h"
#include "pet/base/named_thread.h"

namespace pet::app {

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

bool GuiDeliveredWorker::start(Job job) {
    if (shut_down()) {
        return false;
    }
    std::erase_if(stragglers_, [](const auto& thread) { return thread->join_for(0.0); });
    if (worker_ && !worker_->join_for(0.0)) {
        stragglers_.push_back(std::move(worker_));
    }
    worker_ = std::make_unique<NamedThread>(thread_name_);
    try {
        worker_->start([job = std::move(job), delivery = delivery_] {
            std::function<void()> answer = job(delivery->cancel);
            std::lock_guard guard(delivery->lock);
            if (delivery->context != nullptr && answer) {
                // Queued on the context: runs only while it lives.
                QMetaObject::invokeMethod(delivery->context, std::move(answer),
                                          Qt::QueuedConnection);
            }
        });
    } catch (...) {
        worker_.reset();
        throw;
    }
    return true;
}

void GuiDeliveredWorker::shutdown(double bound_s) {
    {
        std::lock_guard guard(delivery_->lock);
        delivery_->context = nullptr;
    }
    delivery_->cancel = true;
    if (worker_ && !worker_->join_for(bound_s)) {
        log::warning(straggler_log_);
        stragglers_.push_back(std::move(worker_));
    }
    worker_.reset();
}

}  // namespace pet::app
