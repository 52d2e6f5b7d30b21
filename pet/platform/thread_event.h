// A flag that threads can wait on with a bound, set and cleared from any
// thread (the reader's stop event, the loop gate and its acknowledgement).
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace pet::platform {

class ThreadEvent {
  public:
    void set() {
        {
            std::lock_guard guard(lock_);
            set_ = true;
        }
        changed_.notify_all();
    }
    void clear() {
        std::lock_guard guard(lock_);
        set_ = false;
    }
    bool is_set() const {
        std::lock_guard guard(lock_);
        return set_;
    }
    // True when the flag is (or becomes) set within `seconds`.
    bool wait_for(double seconds) {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, std::chrono::duration<double>(seconds),
                                 [this] { return set_; });
    }

  private:
    mutable std::mutex lock_;
    std::condition_variable changed_;
    bool set_ = false;
};

}  // namespace pet::platform
