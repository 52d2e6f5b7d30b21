#include "pet/profiles/profile_result.h"

namespace pet {

std::string_view status_text(ProfileStatus status) {
    switch (status) {
        case ProfileStatus::Ok:
            return "ok";
        case ProfileStatus::NoChanges:
            return "no-changes";
        case ProfileStatus::RefusedKey:
            return "refused-key";
        case ProfileStatus::ResetPending:
            return "reset-pending";
        case ProfileStatus::StaleGeneration:
            return "stale-generation";
        case ProfileStatus::RefusedCorrupt:
            return "refused-corrupt";
        case ProfileStatus::RefusedLegacyV1:
            return "refused-legacy-v1";
        case ProfileStatus::RefusedUnsupportedVersion:
            return "refused-unsupported-version";
        case ProfileStatus::InvalidGeometry:
            return "invalid-geometry";
        case ProfileStatus::BackupFailed:
            return "backup-failed";
        case ProfileStatus::BackupInvalid:
            return "backup-invalid";
        case ProfileStatus::LockTimeout:
            return "lock-timeout";
        case ProfileStatus::LockUnavailable:
            return "lock-unavailable";
        case ProfileStatus::WriteFailed:
            return "write-failed";
        case ProfileStatus::NoFile:
            return "no-file";
        case ProfileStatus::AlreadyV2:
            return "already-v2";
        case ProfileStatus::Migrated:
            return "migrated";
        case ProfileStatus::Corrupt:
            return "corrupt";
        case ProfileStatus::Unreadable:
            return "unreadable";
        case ProfileStatus::UnsupportedVersion:
            return "unsupported-version";
        case ProfileStatus::Partial:
            return "partial";
        case ProfileStatus::NoProfile:
            return "no-profile";
    }
    return "unknown";
}

std::string ProfileResult::to_text() const {
    return "ProfileResult(" + std::string(status_text(status)) + ", reason='" + reason + "')";
}

ProfileResult make_profile_result(ProfileStatus status, std::string reason,
                                  const std::filesystem::path& path) {
    ProfileResult result;
    result.status = status;
    result.reason = std::move(reason);
    result.path = path;
    return result;
}

ProfileResult result_of_write_error(const ConfigWriteError& error,
                                    const std::filesystem::path& path) {
    return make_profile_result(status_of_write_error(error), error.what(), path);
}

}  // namespace pet
