// The storage discipline of the small memory files that the pet process
// writes and the settings process clears (the companion memory, the chat
// memory): the shared lock layer.
//
// Three locks per file, always taken in this order and released in reverse:
//   1. the writer lock (lock_for): in-process, re-entrant, held by a whole
//      read-modify-write or delete, including the wait for (2);
//   2. the cross-process lock (CrossProcessLock): flock on lock_path_for,
//      waited for at most DEFAULT_LOCK_TIMEOUT_MS, taken once per operation;
//   3. the I/O lock (io_lock_for): in-process, not re-entrant, held only for
//      one read, one replace or one delete, never while sleeping.
// Readers take only (3), so the GUI thread never waits behind a writer that
// waits for another process.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "pet/base/file_bytes.h"
#include "pet/base/file_lock.h"
#include "pet/base/json_dialect.h"
#include "pet/base/json_state_files.h"

namespace pet::chat {

inline constexpr int DEFAULT_LOCK_TIMEOUT_MS = 1000;
inline constexpr double MEMORY_RETRY_BASE_DELAY_S = 0.02;
inline constexpr double MEMORY_RETRY_MAX_DELAY_S = 0.2;
inline constexpr int MEMORY_READ_ATTEMPTS = 3;
inline constexpr int MEMORY_UNLINK_ATTEMPTS = 5;
inline constexpr int MEMORY_REPLACE_ATTEMPTS = 5;

// The absolute path with symbolic links, "." and ".." resolved (as far as
// the path exists; the rest is normalised lexically).
std::filesystem::path resolved(const std::filesystem::path& path);
// The text under which the lock tables know a file: resolved(path) with
// separators normalised (Linux compares paths case-sensitively).
std::string lock_key(const std::filesystem::path& path);
// The process-wide writer lock of a file, created on first request and
// alive while some user holds it.
std::shared_ptr<std::recursive_mutex> lock_for(const std::filesystem::path& path);
// The process-wide I/O lock of a file, alike.
std::shared_ptr<std::mutex> io_lock_for(const std::filesystem::path& path);
// resolved(path) with ".lock" appended to its file name.
std::filesystem::path lock_path_for(const std::filesystem::path& path);

// The file operations of the layer; tests replace them to provoke sharing
// conflicts and I/O errors that a root test process cannot cause with
// permissions.
struct MemoryFileOps {
    // 0 when something is at the path, else the errno of the probe.
    std::function<int(const std::filesystem::path&)> probe;
    std::function<FileBytes(const std::filesystem::path&)> read;
    // One atomic replace; throws std::system_error carrying the errno.
    MoveFunction replace;
    // One delete; throws std::system_error carrying the errno (ENOENT too).
    std::function<void(const std::filesystem::path&)> remove;
    SleepFunction sleep;

    // The real operations.
    static MemoryFileOps system();
};

// True for the probe errors that mean "nothing there": ENOENT, ENOTDIR,
// EBADF, ELOOP.
bool probe_means_absent(int error);

// Runs `step` (one file touch, throwing std::system_error) under `io_lock`,
// at most max(1, attempts) times: a sharing conflict with attempts left
// sleeps 0.02 s (doubling up to 0.2 s) with no lock held and tries again;
// any other error, or the last attempt's, is re-thrown.
void retry_with_narrow_lock(std::mutex& io_lock, const std::function<void()>& step, int attempts,
                            const SleepFunction& sleep = {});

// The log texts of one memory file's strict read: printf-like "%s (%s)"
// templates taking the path and the error.
struct StrictReadWording {
    std::string probe_failed;
    std::string read_failed;
};

struct StrictRead {
    // The read did not succeed: never to be mistaken for an empty memory.
    bool failed = false;
    // The `entries` list (an array, possibly empty) unless failed.
    json::Json entries = json::Json::array();
    // Bytes were read but are not UTF-8, not JSON, or have no `entries`
    // list: the memory counts as empty, yet the bytes deserve keeping
    // before they are written over.
    bool damaged = false;
};

// Reads the `entries` list of a memory file, telling a failed read apart
// from an absent, empty or damaged one. Logs its failures with `wording`.
StrictRead read_entries_strict(const std::filesystem::path& path, std::mutex& io_lock,
                               const StrictReadWording& wording, const MemoryFileOps& ops);

// Writes `text` to a fresh exclusive temporary file beside `path` (its name
// starts with the file name and a dot and ends in ".tmp"), syncs it, then
// replaces `path` under `io_lock` with up to MEMORY_REPLACE_ATTEMPTS tries.
// The temporary file is removed on every exit; the folder is not synced.
// Throws std::system_error on failure, leaving the old file as it was.
void write_memory_file(const std::filesystem::path& path, const std::string& text,
                       std::mutex& io_lock, const MemoryFileOps& ops);

// A delete that reports whether the file is really gone: true when deleted
// or absent (also when it vanished meanwhile). Logs with the printf-like
// templates "%s (%s)" (path, error) for a failed probe and "%d: %s (%s)"
// style (attempts, path, error) for a delete that failed every attempt.
bool delete_memory_file(const std::filesystem::path& path, std::mutex& io_lock,
                        const std::string& probe_failed, const std::string& delete_failed,
                        const MemoryFileOps& ops);

// The cross-process layer: an flock on lock_path_for(path), waited for at
// most `timeout_ms`. Logs `folder_failed` ("%s (%s)": folder, error) when
// the data file's folder cannot be created and `timed_out` ("%d", "%s":
// time-out, path) when the lock is not granted.
class CrossProcessLock {
  public:
    CrossProcessLock(const std::filesystem::path& path, int timeout_ms,
                     const std::string& folder_failed, const std::string& timed_out);
    bool held() const { return lock_.held(); }

  private:
    FileLock lock_;
};

// printf-like filling of the log templates above ("%s" and "%d" in order).
std::string fill_template(const std::string& pattern, std::initializer_list<std::string> values);

}  // namespace pet::chat
