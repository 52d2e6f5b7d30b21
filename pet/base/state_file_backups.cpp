#include "pet/base/state_file_backups.h"

#include <chrono>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "pet/base/json_state_files.h"
#include "pet/base/logging.h"

namespace pet {
namespace fs = std::filesystem;

namespace {

long long epoch_ms_now() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Copies contents and permissions (never over an existing file), then the
// access and modification times of the source.
void copy_with_metadata(const fs::path& from, const fs::path& to) {
    struct stat info {};
    if (::stat(from.c_str(), &info) != 0) {
        throw fs::filesystem_error("stat", from, std::error_code(errno, std::generic_category()));
    }
    fs::copy_file(from, to, fs::copy_options::none);
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    if (::utimensat(AT_FDCWD, to.c_str(), times, 0) != 0) {
        throw fs::filesystem_error("utimensat", to,
                                   std::error_code(errno, std::generic_category()));
    }
}

}  // namespace

bool safe_copy(const fs::path& source, const fs::path& destination) {
    fs::path temp;
    try {
        if (destination.has_parent_path()) {
            fs::create_directories(destination.parent_path());
        }
        temp = atomic_temp_path(destination);
        copy_with_metadata(source, temp);
        atomic_replace_with_retry(temp, destination);
        return true;
    } catch (const std::exception&) {
        if (!temp.empty()) {
            std::error_code ignored;
            fs::remove(temp, ignored);
        }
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
    const fs::path copy = corrupt_copy_path(path, epoch_ms_now(), ::getpid());
    if (!safe_copy(path, copy)) {
        log::warning("备份不可信文件失败: " + path.string());
        return std::nullopt;
    }
    return copy;
}

std::optional<fs::path> backup_corrupt_config(const fs::path& file) {
    std::error_code error;
    if (!fs::is_regular_file(file, error)) {
        return std::nullopt;
    }
    const fs::path copy = corrupt_copy_path(file, epoch_ms_now(), ::getpid());
    try {
        copy_with_metadata(file, copy);
        return copy;
    } catch (const std::exception& e) {
        log::error("备份损坏配置文件失败: " + file.string() + " -> " + copy.string() + " (" +
                   e.what() + ")");
        return std::nullopt;
    }
}

}  // namespace pet
