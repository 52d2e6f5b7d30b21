// A named worker thread that can be joined with a bound. One that does not
// end in time stays referenced by its owner and is joined later; one still
// running when its last owner lets go is detached, never destroyed, so its
// body must hold shared ownership of whatever it touches.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "pet/base/mem_debug.h"

namespace pet {

// A reader thread is also what the memory diagnostics watch (through a
// weak reference), hence the probe interface.
class NamedThread : public mem_debug::ReaderThreadProbe {
  public:
    // Named through platform::set_current_thread_name (which keeps what
    // the kernel can hold).
    explicit NamedThread(std::string name);
    ~NamedThread() override;
    NamedThread(const NamedThread&) = delete;
    NamedThread& operator=(const NamedThread&) = delete;

    // Runs `body` on a new thread; throws std::system_error when the thread
    // cannot be created. At most once.
    void start(std::function<void()> body);

    const std::string& name() const { return name_; }
    // Started and not yet through its body.
    bool alive() const;
    bool running() const override { return alive(); }
    // Waits at most `seconds` for the body to end; true once it has ended
    // (the thread is then joined). Never called from the thread itself.
    bool join_for(double seconds);

  private:
    // Shared with the running body, which may outlive this object.
    struct State {
        std::mutex lock;
        std::condition_variable ended_cv;
        bool started = false;
        bool ended = false;
    };
    const std::string name_;
    const std::shared_ptr<State> state_ = std::make_shared<State>();
    std::thread thread_;
};

}  // namespace pet
