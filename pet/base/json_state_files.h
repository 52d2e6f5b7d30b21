// Reading and writing the JSON state files of the data directory.
//
// A store's read-modify-write: take config_write_lock on the file's
// directory; read_json_dict; refuse (Corrupt, NotObject, Unreadable, an
// unrecognised version) or start from the stored object (Ok) or from
// defaults (Missing); change it; atomic_write_json; leave the scope.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "pet/base/file_bytes.h"
#include "pet/base/json_dialect.h"

namespace pet {

enum class JsonReadStatus { Ok, Missing, Corrupt, NotObject, Unreadable };

// "ok", "missing", "corrupt", "not-object", "unreadable": the words that
// logs and result files show.
std::string status_word(JsonReadStatus status);

struct JsonDictRead {
    // The parsed document: the object when Ok, the other value when
    // NotObject; nothing otherwise.
    std::optional<json::Json> data;
    JsonReadStatus status = JsonReadStatus::Missing;
    // The system's text for Missing and Unreadable, the parser's for Corrupt.
    std::string error;
    // Corrupt because the bytes are not UTF-8 text (the dialect has no other
    // encoding), which some callers report apart.
    bool not_utf8 = false;
    bool ok() const { return status == JsonReadStatus::Ok; }
};

// Reads a whole regular file of at most `max_bytes` and parses it as one
// JSON document of the state-file dialect, classifying the outcome. Quiet:
// callers word their own messages. Never throws for file trouble.
JsonDictRead read_json_object(const std::filesystem::path& path,
                              std::size_t max_bytes = LARGE_FILE_CAP_BYTES);

// The state files' reader: read_json_object with its warnings for an
// unreadable file and for text that is not UTF-8. Read-only: it never
// rewrites, repairs or copies what it reads.
JsonDictRead read_json_dict(const std::filesystem::path& path);

// Writes `data` in the state-file form to a unique temporary file beside
// `path` ("<name>.<pid>.<8 hex>.tmp") and moves it over `path`. Creates the
// parent directory. Throws AtomicWriteFailed ("写盘失败: {target} ({exc})");
// no temporary file is left behind on any exit. Temporary files of `path`
// left by writers that died mid-way are removed first.
void atomic_write_json(const std::filesystem::path& path, const json::Json& data);

// Same, with the document already serialised (for stores with their own
// writer).
void atomic_write_text(const std::filesystem::path& path, const std::string& text);

// A fresh temporary name beside `path`: "<name>.<pid>.<8 hex>.tmp", the hex
// digits random, so two writers of one process never collide.
std::filesystem::path atomic_temp_path(const std::filesystem::path& path);

// Removes the temporary files of `path` ("<name>.<pid>.<8 hex>.tmp") whose
// writer is no longer running: a process killed between creating its
// temporary file and the rename leaves it behind for ever otherwise. Files
// of running processes (this one included) stay. Never throws.
void remove_dead_writers_temps(const std::filesystem::path& path);

// Creates `path` exclusively (it must not exist), writes `text` and syncs
// it to disk, so that a rename over a state file never publishes a file
// whose bytes are still only in the page cache. Throws
// std::filesystem::filesystem_error; a partly written file stays for the
// caller to remove.
void write_new_synced_file(const std::filesystem::path& path, const std::string& text);

// A failure that another process's open handle causes and that waiting may
// cure (EACCES, EPERM); everything else will not go away by retrying.
bool is_sharing_conflict(const std::error_code& code);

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

enum class ExistingTarget { Replace, Keep };

// copy_with_times into a temporary file beside `to`, then one step into
// place: over whatever is at `to` (Replace, retrying sharing conflicts as
// atomic writes do), or only where nothing is (Keep: fails with EEXIST when
// another process got there first). `to` is the old file or a whole copy,
// never part of one. Throws std::filesystem::filesystem_error.
void copy_into_place(const std::filesystem::path& from, const std::filesystem::path& to,
                     ExistingTarget existing);

// Keeps evidence of an untrusted state file: copies it (contents and file
// times, through copy_into_place) to "<name>.corrupt-<epoch ms>-<pid>"
// beside it. The file itself stays unchanged. One copy per distinct content
// of a path per process: a store that rereads the same broken file gets the
// earlier copy back, while it still exists, instead of a new one each time.
// Returns the copy's path, or nullopt (with a warning) when copying failed.
std::optional<std::filesystem::path> make_corrupt_copy(const std::filesystem::path& path);

// Name of that copy for given time and pid (the naming rule, for tests).
std::filesystem::path corrupt_copy_path(const std::filesystem::path& path, long long epoch_ms,
                                        long long pid);

}  // namespace pet
