#include "pet/base/file_bytes.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pet {

namespace {

constexpr const char* NOT_REGULAR_TEXT = "不是普通文件";

FileBytes unreadable(int error) {
    FileBytes out;
    out.status = FileBytes::Status::Unreadable;
    out.error_number = error;
    out.error = error == 0 ? NOT_REGULAR_TEXT : std::strerror(error);
    return out;
}

FileBytes failed_open(int error) {
    FileBytes out = unreadable(error);
    if (error == ENOENT) {
        out.status = FileBytes::Status::Missing;
    }
    return out;
}

// Directories keep their own error (EISDIR), as reading one would give.
FileBytes refuse_kind(mode_t mode) {
    return unreadable(S_ISDIR(mode) ? EISDIR : 0);
}

}  // namespace

FileBytes check_regular_file(const std::filesystem::path& path, std::size_t max_bytes) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return failed_open(errno);
    }
    if (!S_ISREG(info.st_mode)) {
        return refuse_kind(info.st_mode);
    }
    if (static_cast<unsigned long long>(info.st_size) > max_bytes) {
        return unreadable(EFBIG);
    }
    FileBytes out;
    out.status = FileBytes::Status::Ok;
    return out;
}

FileBytes read_file_bytes(const std::filesystem::path& path, std::size_t max_bytes) {
    // Looked at before opening: opening a FIFO or a device can block or act.
    if (FileBytes checked = check_regular_file(path, max_bytes); !checked.ok()) {
        return checked;
    }
    // Non-blocking, in case something else took the name since the check.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return failed_open(errno);
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return unreadable(errno);
    }
    if (!S_ISREG(info.st_mode)) {
        return refuse_kind(info.st_mode);
    }
    FileBytes out;
    out.bytes.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[16384];
    while (true) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return unreadable(errno);
        }
        if (got == 0) {
            break;
        }
        // The file may have grown since it was measured.
        if (static_cast<std::size_t>(got) > max_bytes - out.bytes.size()) {
            return unreadable(EFBIG);
        }
        out.bytes.append(buffer, static_cast<std::size_t>(got));
    }
    out.status = FileBytes::Status::Ok;
    return out;
}

}  // namespace pet
