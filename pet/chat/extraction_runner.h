// The threads of the silent memory extraction, owned by one process-wide
// runner. At quit it cancels them, closes their open responses (a blocked
// read ends at once) and joins them within a bound; one still running then
// stays referenced here and is never destroyed while it runs, so a body
// must hold shared ownership of everything it touches.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "pet/base/named_thread.h"
#include "pet/chat/response_holder.h"

namespace pet::chat {

inline constexpr const char* EXTRACTION_THREAD_NAME = "chat-memory-extract";

class ExtractionRunner {
  public:
    using Body = std::function<void(const std::atomic<bool>& cancel, ResponseHolder& holder)>;

    ExtractionRunner() = default;
    // Threads still running are detached by their NamedThread, never killed.
    ~ExtractionRunner();
    ExtractionRunner(const ExtractionRunner&) = delete;
    ExtractionRunner& operator=(const ExtractionRunner&) = delete;

    // Never destroyed, so a thread running at exit keeps its owner.
    static ExtractionRunner& process_wide();

    // Runs `body` on a new "chat-memory-extract" thread; false after `quit`.
    // Throws std::system_error when no thread can be made.
    bool start(Body body);

    // Waits up to `budget_seconds` for the running threads to end on their
    // own; true when none runs afterwards.
    bool wait_idle(double budget_seconds);

    // Refuses new threads, sets every cancel flag, closes every response
    // and joins within `budget_seconds`; true when none runs afterwards.
    bool quit(double budget_seconds);

    std::size_t running() const;

  private:
    struct Extraction {
        std::shared_ptr<std::atomic<bool>> cancel;
        std::shared_ptr<ResponseHolder> holder;
        // Shared so that a join outside the lock keeps it alive.
        std::shared_ptr<NamedThread> thread;
    };

    // Joins what has ended, within `budget_seconds` for all together.
    bool join_all(double budget_seconds);

    mutable std::mutex mutex_;
    // One joiner at a time: a thread is joined once.
    std::mutex join_mutex_;
    std::vector<Extraction> extractions_;
    bool closed_ = false;
};

}  // namespace pet::chat
