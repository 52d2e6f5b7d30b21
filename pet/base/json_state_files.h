// Reading and writing the JSON state files of the data directory.
//
// A store's read-modify-write: take config_write_lock on the file's
// directory; read_json_dict; refuse ("corrupt", "not-object",
// "unreadable", an unrecognised version) or start from the stored object
// ("ok") or from defaults ("missing"); change it; atomic_write_json; leave
// the scope.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "pet/base/json_dialect.h"

namespace pet {

struct JsonDictRead {
    std::optional<json::Json> data;  // the object when status == "ok"
    std::string status;              // "ok", "missing", "corrupt", "not-object", "unreadable"
    bool ok() const { return status == "ok"; }
};

// Classifies and reads a JSON object file. Read-only: it never rewrites,
// repairs or copies what it reads.
JsonDictRead read_json_dict(const std::filesystem::path& path);

// Writes `data` in the state-file form to a unique temporary file beside
// `path` ("<name>.<pid>.<8 hex>.tmp") and moves it over `path`. Creates the
// parent directory. Throws AtomicWriteFailed ("写盘失败: {target} ({exc})");
// no temporary file is left behind on any exit.
void atomic_write_json(const std::filesystem::path& path, const json::Json& data);

// Same, with the document already serialised (for stores with their own
// writer).
void atomic_write_text(const std::filesystem::path& path, const std::string& text);

// A fresh temporary name beside `path`: "<name>.<pid>.<8 hex>.tmp", the hex
// digits random, so two writers of one process never collide.
std::filesystem::path atomic_temp_path(const std::filesystem::path& path);

// One move attempt: rename(from, to). Throws std::filesystem::filesystem_error
// (or std::system_error) carrying the errno on failure. Injectable so the
// sharing-conflict retries can be tested.
using MoveFunction =
    std::function<void(const std::filesystem::path& from, const std::filesystem::path& to)>;
void rename_move(const std::filesystem::path& from, const std::filesystem::path& to);

// Sleeps between tries; injectable for tests.
using SleepFunction = std::function<void(double seconds)>;

// Moves `temp` over `target` in one step, retrying only sharing conflicts
// (EACCES, EPERM) with pauses 0.02 s doubling up to 0.2 s; at most
// max(1, attempts) tries. Re-throws the last error unchanged.
void atomic_replace_with_retry(const std::filesystem::path& temp,
                               const std::filesystem::path& target, int attempts = 5,
                               const MoveFunction& move = rename_move,
                               const SleepFunction& sleep = {});

// Copies contents, permission bits and access/modification times; never
// replaces an existing `to` (throws instead), and leaves no partial copy
// behind. Throws std::filesystem::filesystem_error.
void copy_with_times(const std::filesystem::path& from, const std::filesystem::path& to);

// Keeps evidence of an untrusted state file: copies it (contents and file
// times) to "<name>.corrupt-<epoch ms>-<pid>" beside it. The file itself
// stays unchanged. Returns the copy's path, or nullopt when copying failed.
std::optional<std::filesystem::path> make_corrupt_copy(const std::filesystem::path& path);

// Name of that copy for given time and pid (the naming rule, for tests).
std::filesystem::path corrupt_copy_path(const std::filesystem::path& path, long long epoch_ms,
                                        long long pid);

}  // namespace pet
