#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "pet/base/config_write_lock.h"
#include "pet/profiles/profile_result.h"
#include "pet/profiles/slot0_migration.h"
#include "tests/profiles/status_printing.h"

namespace {

using pet::ProfileStatus;

// The words are what logs and the spawn-failure bubble show.
TEST(ProfileResult, StatusWordsAndTextForm) {
    const std::vector<std::pair<ProfileStatus, std::string_view>> words = {
        {ProfileStatus::Ok, "ok"},
        {ProfileStatus::NoChanges, "no-changes"},
        {ProfileStatus::RefusedKey, "refused-key"},
        {ProfileStatus::ResetPending, "reset-pending"},
        {ProfileStatus::StaleGeneration, "stale-generation"},
        {ProfileStatus::RefusedCorrupt, "refused-corrupt"},
        {ProfileStatus::RefusedLegacyV1, "refused-legacy-v1"},
        {ProfileStatus::RefusedUnsupportedVersion, "refused-unsupported-version"},
        {ProfileStatus::InvalidGeometry, "invalid-geometry"},
        {ProfileStatus::BackupFailed, "backup-failed"},
        {ProfileStatus::BackupInvalid, "backup-invalid"},
        {ProfileStatus::LockTimeout, "lock-timeout"},
        {ProfileStatus::LockUnavailable, "lock-unavailable"},
        {ProfileStatus::WriteFailed, "write-failed"},
        {ProfileStatus::NoFile, "no-file"},
        {ProfileStatus::AlreadyV2, "already-v2"},
        {ProfileStatus::Migrated, "migrated"},
        {ProfileStatus::Corrupt, "corrupt"},
        {ProfileStatus::Unreadable, "unreadable"},
        {ProfileStatus::UnsupportedVersion, "unsupported-version"},
        {ProfileStatus::Partial, "partial"},
        {ProfileStatus::NoProfile, "no-profile"},
    };
    for (const auto& [status, word] : words) {
        EXPECT_EQ(pet::status_text(status), word);
    }
    const pet::ProfileResult result =
        pet::make_profile_result(ProfileStatus::LockTimeout, "等待配置锁超时", "/x/config.json");
    EXPECT_EQ(result.to_text(), "ProfileResult(lock-timeout, reason='等待配置锁超时')");
    EXPECT_FALSE(result.ok());

    pet::Slot0Migration migration;
    migration.status = pet::Slot0MigrationStatus::TargetCorrupt;
    migration.reason = "不可信";
    EXPECT_EQ(migration.to_text(), "Slot0Migration(target-corrupt, reason='不可信')");
}

TEST(ProfileResult, WriteErrorsMapToEveryStatusFamily) {
    const pet::WriteLockTimeout timeout("timeout");
    const pet::AtomicWriteFailed failed("failed");
    const pet::JsonStateError refused("refused");
    EXPECT_EQ(pet::status_of_write_error(timeout), ProfileStatus::LockTimeout);
    EXPECT_EQ(pet::status_of_write_error(failed), ProfileStatus::WriteFailed);
    EXPECT_EQ(pet::status_of_write_error(refused), ProfileStatus::LockUnavailable);
    using pet::Slot0MigrationStatus;
    EXPECT_EQ(pet::status_of_write_error<Slot0MigrationStatus>(timeout),
              Slot0MigrationStatus::LockTimeout);
    EXPECT_EQ(pet::status_of_write_error<Slot0MigrationStatus>(failed),
              Slot0MigrationStatus::WriteFailed);
    EXPECT_EQ(pet::status_of_write_error<Slot0MigrationStatus>(refused),
              Slot0MigrationStatus::LockUnavailable);

    const pet::ProfileResult result = pet::result_of_write_error(failed, "/x/a.json");
    EXPECT_EQ(result.to_text(), "ProfileResult(write-failed, reason='failed')");
}

}  // namespace
