// Moves the main pet's per-pet keys out of the main configuration
// (config.json) into its own profile config-slot-0.json, as older
// installations kept them in config.json. Once the profile exists it only
// makes sure config.json holds no per-pet keys.
//
// Fixed order under one hold of the directory lock, so that a rerun after
// an interruption converges: validated backup of the source, then the
// profile, then the stripped source. The target is never overwritten and
// the source is never stripped unless a verified backup holds the values
// being removed. The configuration store calls this inside its own lock.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pet/base/config_write_lock.h"
#include "pet/profiles/profile_result.h"

namespace pet {

inline constexpr const char* PROFILE_MIGRATION_BACKUP_SUFFIX = ".pre-slot0-migration.bak";
inline constexpr const char* PROFILE_MIGRATION_RECOVERY_MARKER = ".pre-slot0-migration-recovery";

enum class Slot0MigrationStatus {
    // Success.
    Created,
    AlreadyExists,
    NoSource,
    // Failure.
    SourceCorrupt,
    SourceUnreadable,
    TargetCorrupt,  // slot 0 only
    RefusedSlotSource,
    BackupInvalid,
    BackupFailed,
    LockTimeout,
    LockUnavailable,
    WriteFailed,
};

// The name in lower case, its words joined by "-" ("created",
// "target-corrupt", "lock-timeout").
std::string_view status_text(Slot0MigrationStatus status);

struct Slot0Migration {
    Slot0MigrationStatus status = Slot0MigrationStatus::Created;  // set by every path
    std::string reason;
    std::filesystem::path profile_path;
    std::filesystem::path source_path;
    std::optional<std::filesystem::path> backup_path;
    std::optional<std::filesystem::path> recovery_path;
    std::vector<std::string> copied_keys;    // taken into a newly created profile
    std::vector<std::string> retained_keys;  // stripped, not taken (profile existed)

    bool ok() const;
    // Only slot 0 is affected: the shells run on without it.
    bool slot_only_problem() const;
    std::string to_text() const;  // "Slot0Migration(<status>, reason='<reason>')"
    // For a person: which file, what is wrong with it and what to do, one
    // line each.
    std::string user_text() const;
};

// A failed migration that stops the caller; what() is the migration's
// to_text(), so logs keep their form.
class Slot0MigrationFailed : public JsonStateError {
  public:
    explicit Slot0MigrationFailed(Slot0Migration migration)
        : JsonStateError(migration.to_text()), migration_(std::move(migration)) {}
    const Slot0Migration& migration() const { return migration_; }

  private:
    Slot0Migration migration_;
};

// The keys taken from the source, in order: rx, ry, screen_name, then the
// 30 per-pet preferences alphabetically.
const std::vector<std::string>& slot0_migration_keys();

// `source` defaults to dir / "config.json".
Slot0Migration migrate_slot0_profile(const std::filesystem::path& dir,
                                     const std::optional<std::filesystem::path>& source = {},
                                     const LockWait& wait = {});

}  // namespace pet
