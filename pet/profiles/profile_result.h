// The result record of every write of the slot profile store, the active
// set and the per-pet reset, and the translation of write-layer errors into
// its statuses. Stores return these instead of raising.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pet/base/config_write_lock.h"
#include "pet/base/json_dialect.h"

namespace pet {

// How long a locked operation waits for the directory write lock.
struct LockWait {
    double timeout = DEFAULT_TIMEOUT_S;
    double poll = DEFAULT_POLL_S;
};

// After any status but Ok, Migrated, Partial and NoProfile nothing was
// written apart from a backup.
enum class ProfileStatus {
    Ok,
    NoChanges,
    RefusedKey,
    ResetPending,
    StaleGeneration,
    RefusedCorrupt,
    RefusedLegacyV1,
    RefusedUnsupportedVersion,
    InvalidGeometry,
    BackupFailed,
    BackupInvalid,
    LockTimeout,
    LockUnavailable,
    WriteFailed,
    // The active-set migration.
    NoFile,
    AlreadyV2,
    Migrated,
    Corrupt,
    Unreadable,
    UnsupportedVersion,
    // The per-pet reset.
    Partial,
    NoProfile,
};

// The word logs and messages use: the name in lower case, its words joined
// by "-" ("ok", "lock-timeout", "refused-legacy-v1").
std::string_view status_text(ProfileStatus status);

struct ProfileResult {
    ProfileStatus status = ProfileStatus::Ok;  // set by every path that makes one
    std::string reason;
    std::optional<std::filesystem::path> path;
    std::vector<std::string> changed;  // keys written, or slot numbers (active set)
    std::vector<std::string> kept;     // keys left in place (per-pet reset)
    std::vector<std::string> cleared;  // keys removed (per-pet reset)
    std::vector<json::Json> dropped;   // rejected input
    std::optional<std::int64_t> generation;
    std::optional<std::filesystem::path> backup_path;

    bool ok() const { return status == ProfileStatus::Ok; }
    // "ProfileResult(<status>, reason='<reason>')"; shown to users in the
    // overlay shell's spawn-failure bubble.
    std::string to_text() const;
};

// A result with the given status, reason and addressed file.
ProfileResult make_profile_result(ProfileStatus status, std::string reason,
                                  const std::filesystem::path& path);

// The status of a write-layer error, in any status type with these three
// members: LockTimeout for a lock timeout, WriteFailed for a failed atomic
// write, LockUnavailable for anything else of the family.
template <typename Status = ProfileStatus>
Status status_of_write_error(const ConfigWriteError& error) {
    if (dynamic_cast<const WriteLockTimeout*>(&error) != nullptr) {
        return Status::LockTimeout;
    }
    if (dynamic_cast<const AtomicWriteFailed*>(&error) != nullptr) {
        return Status::WriteFailed;
    }
    return Status::LockUnavailable;
}

// A result carrying that status, the error text as reason, and `path`.
ProfileResult result_of_write_error(const ConfigWriteError& error,
                                    const std::filesystem::path& path);

}  // namespace pet
