// The proactive watcher's short-term companion memory: at most 20 entries
// of time, process name and activity class, newest first, in
// proactive_screen_memory.json. Written by the pet process after each
// comment and cleared by the settings process, so every change runs under
// the three locks of memory_file_locks.h. Screenshots and window titles are
// never stored.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "pet/base/json_dialect.h"
#include "pet/chat/memory_file_locks.h"

namespace pet::chat {

inline constexpr char PROACTIVE_MEMORY_FILE[] = "proactive_screen_memory.json";
inline constexpr int PROACTIVE_MEMORY_MAX_ENTRIES = 20;

class ProactiveMemory {
  public:
    // Wall-clock seconds.
    using Clock = std::function<double()>;

    // No file access. `max_entries` is at least 1, the lock time-out at
    // least 1 ms.
    explicit ProactiveMemory(const std::filesystem::path& path, Clock clock = {},
                             int max_entries = PROACTIVE_MEMORY_MAX_ENTRIES,
                             int lock_timeout_ms = DEFAULT_LOCK_TIMEOUT_MS,
                             MemoryFileOps ops = MemoryFileOps::system());

    // The stored entries as they are, newest first; empty when the file is
    // absent or cannot be read (for display only: never fed to a write).
    json::Json load() const;
    std::optional<json::Json> latest() const;

    // Puts {ts, process, activity} in front and keeps the newest
    // `max_entries`. The title is accepted and never stored. Gives up,
    // leaving the file as it was, when the lock is busy or the file cannot
    // be read; true when the new list was written.
    bool record(const std::string& process, const std::string& title, const std::string& activity);

    // Deletes the file once any writer of another process is done: true
    // when it is gone (or was never there), false when that is not certain.
    bool clear();

    const std::filesystem::path& path() const { return path_; }
    // The cross-process lock file beside the data file.
    std::filesystem::path lock_path() const { return lock_path_for(path_); }

  private:
    std::filesystem::path path_;
    Clock clock_;
    int max_entries_;
    int lock_timeout_ms_;
    MemoryFileOps ops_;
    std::shared_ptr<std::recursive_mutex> writer_lock_;
    std::shared_ptr<std::mutex> io_lock_;
};

}  // namespace pet::chat
