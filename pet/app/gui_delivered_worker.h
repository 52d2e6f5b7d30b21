// One background job at a time whose answer comes back on the GUI thread.
// Workers of the application's queries (balance, update) read nothing but
// what they were handed and never touch a window: the answer is a function
// run later on the GUI thread, and after shutdown a late answer is dropped,
// so a result for a closed pet or after quit does nothing.
#pragma once

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pet {
class NamedThread;
}

namespace pet::app {

class GuiDeliveredWorker {
  public:
    // Runs on the worker thread; returns what then runs on the GUI thread.
    using Job = std::function<std::function<void()>(const std::atomic<bool>& cancel)>;

    // `thread_name` names every worker thread; `straggler_log` is logged when
    // one outlives the bound at shutdown.
    GuiDeliveredWorker(std::string thread_name, std::string straggler_log);
    ~GuiDeliveredWorker();
    GuiDeliveredWorker(const GuiDeliveredWorker&) = delete;
    GuiDeliveredWorker& operator=(const GuiDeliveredWorker&) = delete;

    // Starts `job` on a new thread. Throws std::system_error when no thread
    // can be made; false once shut down.
    bool start(Job job);
    // The object answers are queued on; also good for the caller's own
    // zero-delay steps, which then end with it.
    QObject* context() { return context_.get(); }
    bool shut_down() const;
    // Stops delivering and waits at most `bound_s` for the running job.
    void shutdown(double bound_s);

  private:
    struct Delivery;
    std::string thread_name_;
    std::string straggler_log_;
    std::shared_ptr<Delivery> delivery_;
    std::unique_ptr<QObject> context_;
    std::unique_ptr<NamedThread> worker_;
    // Jobs that did not end in time; joined again when the next one starts.
    std::vector<std::unique_ptr<NamedThread>> stragglers_;
};

}  // namespace pet::app
