// The long-term memory of one character of one pet: `memory.json` beside
// its sessions, newest entry first. Every change is a read-modify-write
// under the three locks of the memory files, so the pet, the settings
// process's memory manager and the extraction never lose each other's
// changes, and a read that failed never turns into an overwrite.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QtCore/QDateTime>

#include "pet/base/json_dialect.h"
#include "pet/chat/memory_file_locks.h"
#include "pet/chat/memory_limits.h"
#include "pet/chat/remember_command.h"

namespace pet::chat {

// The root of a pet's sessions ("sessions", or "sessions-<instance>" for
// any pet but the main one), the character's folder and "memory.json".
std::filesystem::path memory_path(const std::filesystem::path& config_dir,
                                  const std::string& instance_id, const std::string& character_id);

using WallClock = std::function<QDateTime()>;
// Seconds of a clock that never jumps; only differences count.
using MonotonicClock = std::function<double()>;

struct ChatMemoryOptions {
    WallClock clock;  // empty: the current local time with its offset
    int max_entries = MAX_ENTRIES;
    int max_total_chars = MAX_TOTAL_CHARS;
    int lock_timeout_ms = DEFAULT_LOCK_TIMEOUT_MS;
    // For the hit writer's debounce and back-off; empty: the steady clock.
    // A queue keeps the clock of the store that first recorded a hit.
    MonotonicClock monotonic;
};

class ChatMemory {
  public:
    explicit ChatMemory(const std::filesystem::path& path, ChatMemoryOptions options = {});

    // The resolved path of the file.
    const std::filesystem::path& path() const { return path_; }
    QDateTime now() const;

    // Completed copies, newest first; an unreadable file reads as empty.
    std::vector<pet::json::Json> load() const;
    // The four layers, each newest first by `updated_at`.
    std::map<std::string, std::vector<pet::json::Json>> load_grouped() const;

    // (entry, created); nothing for an empty text or when the file was
    // busy, unreadable or not written. Without `layer`, a remember command
    // in `text` gives its body and layer.
    std::optional<std::pair<pet::json::Json, bool>> add(
        const std::string& text, const std::string& source = "manual",
        const std::optional<std::string>& layer = std::nullopt);
    std::optional<std::pair<pet::json::Json, bool>> add(const RememberCommand& command,
                                                        const std::string& source = "manual");
    // True when the file was written.
    bool apply_ops(const pet::json::Json& ops, const std::string& source = "auto");
    // True when done or when there is nothing to do.
    bool update_layer(const std::string& id, const std::string& layer);
    bool set_archived(const std::string& id, bool archived);
    bool restore_topic(const std::string& id) { return set_archived(id, false); }
    bool remove(const std::string& id);
    // True when the file is gone.
    bool clear();

    // Queues the hits of one recall; never touches the disk.
    void note_recalled(const std::vector<std::string>& ids,
                       const std::optional<QDateTime>& moment = std::nullopt);
    // Queues an archive sweep.
    void sweep_archive(const std::optional<QDateTime>& moment = std::nullopt);
    // True when this file's hit writer drained its queue and ended in time.
    bool flush_hits(double timeout_s = 5.0);

    enum class HitOutcome { Written, NothingToWrite, Failed };
    // One batch of the hit writer: `hits` once per id, a topic's
    // `last_hit_at` to its moment, then the sweep when one is asked.
    HitOutcome apply_hit_batch(const std::map<std::string, QDateTime>& hits,
                               const std::optional<QDateTime>& sweep);

    const ChatMemoryOptions& options() const { return options_; }

  private:
    enum class Change { None, Write, Delete };
    // One read-modify-write under the writer lock and the lock file; false
    // (the file untouched) when a lock, the read or the write fails.
    bool modify(const char* read_warning,
                const std::function<Change(std::vector<pet::json::Json>&)>& change,
                bool* wrote = nullptr);
    bool write(const std::vector<pet::json::Json>& entries);
    void keep_damaged_file() const;
    pet::json::Json complete(pet::json::Json entry, const QDateTime& now) const;

    std::filesystem::path path_;
    ChatMemoryOptions options_;
    std::shared_ptr<std::recursive_mutex> writer_lock_;
    std::shared_ptr<std::mutex> io_lock_;
    MemoryFileOps ops_;
};

}  // namespace pet::chat
