#include "pet/monitors/sampler_loop.h"

#include <algorithm>
#include <chrono>
#include <exception>

#include "pet/base/logging.h"

namespace pet::monitors {

namespace {

constexpr double SHORTEST_PAUSE_S = 0.05;

}  // namespace

SamplerLoop::SamplerLoop(std::string thread_name, std::string failure_text,
                         std::shared_ptr<LoopState> state)
    : name_(std::move(thread_name)),
      failure_text_(std::move(failure_text)),
      state_(std::move(state)) {}

SamplerLoop::~SamplerLoop() {
    stop();
}

bool SamplerLoop::running() const {
    std::lock_guard<std::mutex> hold(state_->lock);
    return state_->current && !state_->current->set;
}

bool SamplerLoop::start(std::function<void(std::uint64_t)> beat, std::function<double()> period,
                        std::function<void()> on_exit) {
    auto event = std::make_shared<LoopState::StopEvent>();
    std::uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> hold(state_->lock);
        if (state_->current && !state_->current->set) {
            return false;
        }
        generation = ++state_->generation;
        state_->current = event;
    }
    // A thread still ending its last beat is let go, never waited for.
    thread_ = std::make_unique<NamedThread>(name_);
    std::shared_ptr<LoopState> state = state_;
    const std::string failure = failure_text_;
    thread_->start([state, event, generation, beat = std::move(beat), period = std::move(period),
                    on_exit = std::move(on_exit), failure] {
        while (true) {
            {
                std::lock_guard<std::mutex> hold(state->lock);
                if (event->set || state->current != event) {
                    break;
                }
            }
            const double began = monotonic_seconds();
            try {
                beat(generation);
            } catch (const std::exception& error) {
                log::warning(failure + "：" + error.what());
            } catch (...) {
                log::warning(failure);
            }
            const double pause =
                std::max(SHORTEST_PAUSE_S, period() - (monotonic_seconds() - began));
            std::unique_lock<std::mutex> hold(state->lock);
            if (state->wake.wait_for(hold, std::chrono::duration<double>(pause),
                                     [&] { return event->set; })) {
                break;
            }
        }
        if (on_exit) {
            on_exit();
        }
    });
    return true;
}

void SamplerLoop::stop() {
    {
        std::lock_guard<std::mutex> hold(state_->lock);
        if (state_->current) {
            state_->current->set = true;
        }
        ++state_->generation;
    }
    state_->wake.notify_all();
}

bool SamplerLoop::join_for(double seconds) {
    return !thread_ || thread_->join_for(seconds);
}

}  // namespace pet::monitors
