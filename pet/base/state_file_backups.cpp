#include "pet/base/state_file_backups.h"

#include <system_error>

#include "pet/base/json_state_files.h"
#include "pet/base/logging.h"

namespace pet {
namespace fs = std::filesystem;

bool safe_copy(const fs::path& source, const fs::path& destination) {
    try {
        if (destination.has_parent_path()) {
            fs::create_directories(destination.parent_path());
        }
        copy_into_place(source, destination, ExistingTarget::Replace);
        return true;
    } catch (const std::exception&) {
        log::warning("复制文件失败: " + source.string() + " -> " + destination.string());
        return false;
    }
}

BackupOutcome backup_if_absent(const fs::path& source, const fs::path& destination,
                               const BackupValidator& validator) {
    std::error_code error;
    const bool exists = fs::exists(fs::symlink_status(destination, error));
    if (error && error != std::errc::no_such_file_or_directory) {
        log::warning("检查备份路径失败: " + destination.string());
        return BackupOutcome::Failed;
    }
    if (exists) {
        if (validator && validator(destination)) {
            return BackupOutcome::Ok;
        }
        log::warning("备份路径上已有未经校验的文件，拒绝继续: " + destination.string());
        return BackupOutcome::Invalid;
    }
    return safe_copy(source, destination) ? BackupOutcome::Ok : BackupOutcome::Failed;
}

std::optional<fs::path> corrupt_backup(const fs::path& path) {
    std::optional<fs::path> copy = make_corrupt_copy(path);
    if (!copy) {
        log::warning("备份不可信文件失败: " + path.string());
    }
    return copy;
}

}  // namespace pet
