// The result record of every write of the slot profile store, the active
// set and the per-pet reset, and the translation of write-layer errors into
// its status words. Stores return these instead of raising.
//
// Status words: "ok", "no-changes", "refused-key", "reset-pending",
// "stale-generation", "refused-corrupt", "refused-legacy-v1",
// "refused-unsupported-version", "invalid-geometry", "backup-failed",
// "backup-invalid", "lock-timeout", "lock-unavailable", "write-failed";
// the active-set migration's "no-file", "already-v2", "migrated", "corrupt",
// "unreadable", "unsupported-version"; the per-pet reset's "partial" and
// "no-profile". After any status but "ok", "migrated", "partial" and
// "no-profile" nothing was written apart from a backup.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pet/base/config_write_lock.h"
#include "pet/base/json_dialect.h"

namespace pet {

// How long a locked operation waits for the directory write lock.
struct LockWait {
    double timeout = DEFAULT_TIMEOUT_S;
    double poll = DEFAULT_POLL_S;
};

struct ProfileResult {
    std::string status;
    std::string reason;
    std::optional<std::filesystem::path> path;
    std::vector<std::string> changed;  // keys written, or slot numbers (active set)
    std::vector<std::string> kept;     // keys left in place (per-pet reset)
    std::vector<std::string> cleared;  // keys removed (per-pet reset)
    std::vector<json::Json> dropped;   // rejected input
    std::optional<std::int64_t> generation;
    std::optional<std::filesystem::path> backup_path;

    bool ok() const { return status == "ok"; }
    // "ProfileResult(<status>, reason='<reason>')"; shown to users in the
    // overlay shell's spawn-failure bubble.
    std::string to_text() const;
};

// A result with the given status, reason and addressed file.
ProfileResult make_profile_result(std::string status, std::string reason,
                                  const std::filesystem::path& path);

// The status word of a write-layer error: "lock-timeout" for a lock
// timeout, "write-failed" for a failed atomic write, "lock-unavailable" for
// anything else of the family.
std::string status_of_write_error(const ConfigWriteError& error);

// A result carrying that status, the error text as reason, and `path`.
ProfileResult result_of_write_error(const ConfigWriteError& error,
                                    const std::filesystem::path& path);

}  // namespace pet
