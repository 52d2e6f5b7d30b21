// Copies taken before a state file is overwritten or given up on.
//
// The first backup wins: a file already at a backup path is never replaced,
// only validated, so reruns of an interrupted operation reuse the backup of
// the original state instead of overwriting it with a later one.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>

namespace pet {

// Copies `source` (contents, permissions, access and modification times) to
// a temporary file beside `destination` and moves it over `destination`, so
// an interrupted copy never leaves a partial file under the final name. The
// folder is created if missing. Logs "复制文件失败: <source> -> <destination>"
// and returns false on any file-system error.
bool safe_copy(const std::filesystem::path& source, const std::filesystem::path& destination);

enum class BackupOutcome {
    Ok,       // the backup is in place: copied now, or an earlier valid one
    Invalid,  // something unvalidated sits at the backup path; left untouched
    Failed,   // testing the path or copying failed
};

// Accepts an existing file at the backup path as a backup of the expected kind.
using BackupValidator = std::function<bool(const std::filesystem::path& backup)>;

// Backs `source` up to `destination` unless a backup is already there. An
// existing file counts only when `validator` accepts it (no validator: never).
BackupOutcome backup_if_absent(const std::filesystem::path& source,
                               const std::filesystem::path& destination,
                               const BackupValidator& validator);

// make_corrupt_copy before an untrusted file is given up on; the file
// itself stays. Returns the copy, or nothing (with a warning).
std::optional<std::filesystem::path> corrupt_backup(const std::filesystem::path& path);

}  // namespace pet
