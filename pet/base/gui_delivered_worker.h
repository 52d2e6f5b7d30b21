// Background jobs whose answers come back on the GUI thread. A job reads
// nothing but what it was handed and never touches a window: its answer
// is a function run later on the GUI thread. After shutdown every answer
// is dropped, also one already queued, so a result for a closed pet or
// after quit does nothing.
#pragma once

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pet {

class NamedThread;

class GuiDeliveredWorker {
  public:
    // Runs on the worker thread; returns what then runs on the GUI thread
    // (empty: nothing). `cancel` is set at shutdown.
    using Job = std::function<std::function<void()>(const std::atomic<bool>& cancel)>;

    // `thread_name` names every worker thread; `straggler_log`, when not
    // empty, is logged when a job outlives the bound at shutdown.
    GuiDeliveredWorker(std::string thread_name, std::string straggler_log = {});
    ~GuiDeliveredWorker();
    GuiDeliveredWorker(const GuiDeliveredWorker&) = delete;
    GuiDeliveredWorker& operator=(const GuiDeliveredWorker&) = delete;

    // Starts `job` on a new thread, beside the jobs still running. Throws
    // std::system_error when no thread can be made; false once shut down.
    bool start(Job job);
    // The object answers are queued on; also good for the caller's own
    // zero-delay steps, which then end with it.
    QObject* context() { return context_.get(); }
    bool shut_down() const;
    // Jobs started and not yet joined.
    int running();
    // Stops delivering and waits at most `bound_s` in all for the running
    // jobs; true when every one ended.
    bool shutdown(double bound_s);

  private:
    struct Delivery;
    void reap();

    std::string thread_name_;
    std::string straggler_log_;
    std::shared_ptr<Delivery> delivery_;
    std::unique_ptr<QObject> context_;
    // Joined when they end; one that outlived a bound is held until then.
    std::vector<std::unique_ptr<NamedThread>> workers_;
};

}  // namespace pet
