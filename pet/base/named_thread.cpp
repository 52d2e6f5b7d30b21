#include "pet/base/named_thread.h"

#include <algorithm>
#include <chrono>

#include "pet/platform/thread_name.h"

namespace pet {

NamedThread::NamedThread(std::string name) : name_(std::move(name)) {}

NamedThread::~NamedThread() {
    if (!thread_.joinable()) {
        return;
    }
    bool ended = false;
    {
        std::lock_guard guard(state_->lock);
        ended = state_->ended;
    }
    if (ended && thread_.get_id() != std::this_thread::get_id()) {
        thread_.join();  // only the return from the body is left
    } else {
        thread_.detach();
    }
}

void NamedThread::start(std::function<void()> body) {
    {
        std::lock_guard guard(state_->lock);
        if (state_->started) {
            return;
        }
    }
    std::thread worker([state = state_, name = name_, body = std::move(body)] {
        platform::set_current_thread_name(name);
        try {
            body();
        } catch (...) {
            // A body reports its own failures; nothing may escape a thread.
        }
        {
            std::lock_guard guard(state->lock);
            state->ended = true;
        }
        state->ended_cv.notify_all();
    });
    std::lock_guard guard(state_->lock);
    thread_ = std::move(worker);
    state_->started = true;
}

bool NamedThread::alive() const {
    std::lock_guard guard(state_->lock);
    return state_->started && !state_->ended;
}

bool NamedThread::join_for(double seconds) {
    {
        std::unique_lock guard(state_->lock);
        if (!state_->started) {
            return true;
        }
        if (!state_->ended_cv.wait_for(guard, std::chrono::duration<double>(std::max(0.0, seconds)),
                                       [this] { return state_->ended; })) {
            return false;
        }
    }
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) {
        thread_.join();
    }
    return true;
}

}  // namespace pet
