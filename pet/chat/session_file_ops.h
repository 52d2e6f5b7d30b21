// The file operations of the session store, behind a shim so that tests can
// fail reads, replaces and removals (a test running as root cannot provoke
// them with permissions), and its crash-safe write.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "pet/base/file_bytes.h"
#include "pet/base/json_state_files.h"

namespace pet::chat {

struct SessionFileOps {
    std::function<FileBytes(const std::filesystem::path&)> read;
    // Creates the file (replacing a stale one of the same name), writes the
    // bytes and syncs them to disk. Throws std::system_error.
    std::function<void(const std::filesystem::path&, const std::string&)> write_synced;
    // One rename; throws std::system_error carrying the errno.
    MoveFunction move;
    // One delete; throws std::system_error carrying the errno (ENOENT too).
    std::function<void(const std::filesystem::path&)> remove;
    // Syncs a folder's entries to disk; throws std::system_error.
    std::function<void(const std::filesystem::path&)> sync_folder;
    SleepFunction sleep;

    static std::shared_ptr<const SessionFileOps> system();
};

// Pauses after the first to the fifth refused replace; a sixth attempt
// follows the last pause.
inline constexpr std::array<double, 5> REPLACE_RETRY_DELAYS = {0.05, 0.1, 0.2, 0.4, 0.8};

// "<name>.tmp-<pid>-<thread id in hex>" beside `target`: one per writer
// thread, so no two writers share it.
std::filesystem::path session_temp_path(const std::filesystem::path& target);

// Moves `temp` over `target`, retrying a refused access after each pause of
// REPLACE_RETRY_DELAYS; other failures and the last one are thrown.
void replace_with_retry(const SessionFileOps& ops, const std::filesystem::path& temp,
                        const std::filesystem::path& target);

// Creates the folder, writes and syncs the temporary file, moves it over
// `target`, removes the temporary file on every exit and syncs the folder.
// Throws std::system_error; the previous file then stays whole.
void atomic_write_session(const SessionFileOps& ops, const std::filesystem::path& target,
                          const std::string& bytes);

}  // namespace pet::chat
