// The daemon thread behind a sampler: one beat per interval until stopped,
// in generations. Every start and stop retires the generation, so a beat
// still in flight after a stop publishes nothing, and a stop never waits
// for the thread. The thread keeps shared ownership of what it touches,
// so it may outlive its owner.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "pet/base/monotonic_clock.h"
#include "pet/base/named_thread.h"

namespace pet::monitors {

struct LoopState {
    std::mutex lock;
    std::condition_variable wake;
    std::uint64_t generation = 0;
    struct StopEvent {
        bool set = false;
    };
    std::shared_ptr<StopEvent> current;  // of the running thread
};

class SamplerLoop {
  public:
    // `beat(generation)` runs on the thread; `period()` gives the interval
    // in seconds at each beat; `on_exit()` runs on the thread as it leaves.
    // `failure_text` opens the log line of a beat that failed.
    SamplerLoop(std::string thread_name, std::string failure_text,
                std::shared_ptr<LoopState> state);
    ~SamplerLoop();

    // False when a thread of this loop already runs.
    bool start(std::function<void(std::uint64_t)> beat, std::function<double()> period,
               std::function<void()> on_exit = {});
    void stop();
    bool join_for(double seconds);
    bool running() const;

  private:
    std::string name_;
    std::string failure_text_;
    std::shared_ptr<LoopState> state_;
    std::unique_ptr<NamedThread> thread_;
};

using pet::monotonic_seconds;

}  // namespace pet::monitors
