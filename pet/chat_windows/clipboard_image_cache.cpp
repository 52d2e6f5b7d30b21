#include "pet/chat_windows/clipboard_image_cache.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QtCore/QBuffer>
#include <QtCore/QByteArray>
#include <QtGui/QImage>

#include "pet/base/cache_dir.h"
#include "pet/base/logging.h"
#include "pet/base/os_error_text.h"

namespace pet::chat_windows::modern {

namespace fs = std::filesystem;

namespace {

bool is_paste_name(const std::string& name) {
    return name.rfind("paste-", 0) == 0 && name.size() > 10 &&
           name.compare(name.size() - 4, 4, ".png") == 0;
}

void sweep_old_files(const fs::path& dir) {
    const auto now = fs::file_time_type::clock::now();
    std::error_code error;
    for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
        const fs::path entry = it->path();
        if (!is_paste_name(entry.filename().string()))
            continue;
        std::error_code time_error;
        const auto modified = fs::last_write_time(entry, time_error);
        if (!time_error && now - modified > std::chrono::seconds(CLIPBOARD_CACHE_MAX_AGE_SECONDS)) {
            std::error_code ignored;
            fs::remove(entry, ignored);
        }
    }
}

// Writes a new file only this user may read; an existing name or a link in
// its place fails instead of being followed.
bool write_private_file(const fs::path& path, const QByteArray& bytes, int& error_number) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        error_number = errno;
        return false;
    }
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n =
            ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error_number = errno;
            ::close(fd);
            ::unlink(path.c_str());
            return false;
        }
        written += n;
    }
    if (::close(fd) != 0) {
        error_number = errno;
        ::unlink(path.c_str());
        return false;
    }
    return true;
}

// The per-user cache first, then the session's runtime folder; both
// absolute and canonical where they exist.
std::vector<fs::path> candidate_dirs() {
    std::vector<fs::path> folders;
    const auto add = [&folders](const fs::path& base) {
        if (!base.is_absolute())
            return;
        std::error_code error;
        const fs::path canonical = fs::weakly_canonical(base, error);
        folders.push_back((error ? base : canonical) / CLIPBOARD_CACHE_FOLDER);
    };
    add(cache_dir_path());
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && *runtime != '\0')
        add(fs::path(runtime));
    return folders;
}

}  // namespace

std::optional<fs::path> clipboard_cache_dir() {
    for (const fs::path& folder : candidate_dirs()) {
        if (auto dir = ensure_private_dir(folder))
            return dir;
    }
    return std::nullopt;
}

std::optional<QString> save_clipboard_image(const QImage& image) {
    if (image.isNull())
        return std::nullopt;
    const auto dir = clipboard_cache_dir();
    if (!dir) {
        log::warning("剪贴板图片落盘失败: no private cache folder");
        return std::nullopt;
    }
    sweep_old_files(*dir);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return std::nullopt;
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    const fs::path path = *dir / ("paste-" + std::to_string(nanoseconds) + ".png");
    int error_number = 0;
    if (!write_private_file(path, png, error_number)) {
        log::warning("剪贴板图片落盘失败: " + errno_text(error_number));
        return std::nullopt;
    }
    return QString::fromStdString(path.string());
}

bool is_clipboard_cache_file(const QString& path) {
    std::error_code error;
    const fs::path resolved = fs::weakly_canonical(fs::path(path.toStdString()), error);
    if (error || !is_paste_name(resolved.filename().string()) || resolved.extension() != ".png")
        return false;
    // Only the folders this user owns count, and asking never creates them.
    for (const fs::path& folder : candidate_dirs()) {
        struct stat info {};
        if (::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
            info.st_uid == ::geteuid() && resolved.parent_path() == folder) {
            return true;
        }
    }
    return false;
}

void remove_clipboard_cache_file(const QString& path) {
    if (!is_clipboard_cache_file(path))
        return;
    std::error_code ignored;
    fs::remove(fs::path(path.toStdString()), ignored);
}

}  // namespace pet::chat_windows::modern
