#include "pet/menu/user_file_check.h"

#include <cerrno>
#include <filesystem>

#include "pet/base/file_bytes.h"
#include "pet/base/logging.h"

namespace pet::menu {

UserFileLook look_at_user_file(const QString& path, std::size_t max_bytes, bool folder_allowed) {
    if (path.isEmpty()) {
        return UserFileLook::missing;
    }
    const pet::FileBytes checked =
        pet::check_regular_file(std::filesystem::path(path.toStdString()), max_bytes);
    if (checked.ok() || (folder_allowed && checked.error_number == EISDIR)) {
        return UserFileLook::usable;
    }
    if (checked.status == pet::FileBytes::Status::Missing) {
        return UserFileLook::missing;
    }
    const std::string reason = checked.error_number == EFBIG
                                   ? "超过 " + std::to_string(max_bytes / (1024 * 1024)) + " MB"
                                   : checked.error;
    pet::log::warning("用户文件不可在界面线程读取，改用内置图片: " + path.toStdString() + " (" +
                      reason + ")");
    return UserFileLook::refused;
}

}  // namespace pet::menu
