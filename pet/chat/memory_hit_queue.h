// Recall hits are written behind the GUI thread's back: one queue per
// memory file per process gathers them, and one worker thread per file
// ("chat-memory-hit-write") writes each entry at most once a minute,
// carrying the archive sweep along. Queues live as long as the process.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <QtCore/QDateTime>

#include "pet/base/named_thread.h"
#include "pet/chat/chat_memory.h"

namespace pet::chat {

inline constexpr double HIT_WRITE_DEBOUNCE_SECONDS = 60.0;
inline constexpr double ARCHIVE_SWEEP_SECONDS = 60.0;
inline constexpr int MAX_HIT_WRITE_ATTEMPTS = 5;
inline constexpr std::size_t HIT_CACHE_SIZE = 512;
inline constexpr double HIT_RETRY_MAX_WAIT_SECONDS = 30.0;

class HitWriteQueue : public std::enable_shared_from_this<HitWriteQueue> {
  public:
    HitWriteQueue(std::filesystem::path path, ChatMemoryOptions options);

    // Pending and cached at `moment`; asks for the periodic sweep; starts
    // or wakes the worker when there is something to do.
    void record(const std::vector<std::string>& ids, const QDateTime& moment);
    void request_sweep(const QDateTime& moment);
    // Writes everything pending now; true when the worker ended within
    // `timeout_s`.
    bool flush(double timeout_s);
    // The latest recorded hit of an id, written or not.
    std::optional<QDateTime> cached_hit(const std::string& id) const;

    const std::filesystem::path& path() const { return path_; }

  private:
    struct Batch {
        std::map<std::string, QDateTime> hits;
        std::optional<QDateTime> sweep;
    };

    double monotonic() const;
    // Waits until the monotonic clock reaches `deadline` or anyone wakes
    // the queue; an injected clock is re-read every few milliseconds.
    void wait_until(std::unique_lock<std::mutex>& lock, double deadline);
    void wake(std::unique_lock<std::mutex>& lock);
    void start_worker_locked();
    void run();
    // Takes the next batch; nothing when the worker should end.
    std::optional<Batch> collect(std::unique_lock<std::mutex>& lock);
    void settle(std::unique_lock<std::mutex>& lock, const Batch& batch,
                ChatMemory::HitOutcome outcome);

    const std::filesystem::path path_;
    const ChatMemoryOptions options_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, QDateTime> pending_;
    // Most recent first.
    std::list<std::pair<std::string, QDateTime>> hit_cache_;
    std::map<std::string, double> last_write_;
    std::optional<double> last_sweep_;
    std::optional<QDateTime> sweep_requested_;
    bool force_ = false;
    int failures_ = 0;
    unsigned long long wakes_ = 0;
    bool worker_alive_ = false;
    std::unique_ptr<NamedThread> worker_;
};

// The queue of a file, created on first request with these options.
std::shared_ptr<HitWriteQueue> hit_queue_for(const std::filesystem::path& path,
                                             const ChatMemoryOptions& options);
// The queue of a file if one exists.
std::shared_ptr<HitWriteQueue> find_hit_queue(const std::filesystem::path& path);

// At quit: flushes every queue of the process within one budget; the
// number flushed cleanly. Never throws.
int flush_pending_hits(double timeout_s = 2.0);

}  // namespace pet::chat
