#include "pet/chat/extraction_runner.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace pet::chat {

ExtractionRunner::~ExtractionRunner() = default;

ExtractionRunner& ExtractionRunner::process_wide() {
    static auto* runner = new ExtractionRunner();
    return *runner;
}

bool ExtractionRunner::start(Body body) {
    std::lock_guard lock(mutex_);
    if (closed_) {
        return false;
    }
    // Finished threads are dropped here, so the list holds only live ones.
    std::erase_if(extractions_, [](const Extraction& e) { return !e.thread->alive(); });
    Extraction extraction{std::make_shared<std::atomic<bool>>(false),
                          std::make_shared<ResponseHolder>(),
                          std::make_shared<NamedThread>(EXTRACTION_THREAD_NAME)};
    extraction.thread->start([body = std::move(body), cancel = extraction.cancel,
                              holder = extraction.holder] { body(*cancel, *holder); });
    extractions_.push_back(std::move(extraction));
    return true;
}

bool ExtractionRunner::join_all(double budget_seconds) {
    using Clock = std::chrono::steady_clock;
    const auto deadline =
        Clock::now() + std::chrono::duration<double>(std::max(budget_seconds, 0.0));
    std::lock_guard joining(join_mutex_);
    std::vector<std::shared_ptr<NamedThread>> threads;
    {
        std::lock_guard lock(mutex_);
        for (const Extraction& e : extractions_) {
            threads.push_back(e.thread);
        }
    }
    bool all_ended = true;
    for (const std::shared_ptr<NamedThread>& thread : threads) {
        const double left = std::chrono::duration<double>(deadline - Clock::now()).count();
        all_ended = thread->join_for(std::max(left, 0.0)) && all_ended;
    }
    return all_ended;
}

bool ExtractionRunner::wait_idle(double budget_seconds) {
    return join_all(budget_seconds);
}

bool ExtractionRunner::quit(double budget_seconds) {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        for (const Extraction& e : extractions_) {
            e.cancel->store(true);
            e.holder->close_all();
        }
    }
    return join_all(budget_seconds);
}

std::size_t ExtractionRunner::running() const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(
        std::count_if(extractions_.begin(), extractions_.end(),
                      [](const Extraction& e) { return e.thread->alive(); }));
}

}  // namespace pet::chat
