#include "pet/base/file_bytes.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace pet {

FileBytes read_file_bytes(const std::filesystem::path& path, std::size_t max_bytes) {
    FileBytes out;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        out.status = errno == ENOENT ? FileBytes::Status::Missing : FileBytes::Status::Unreadable;
        out.error = std::strerror(errno);
        return out;
    }
    char buffer[16384];
    while (true) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            out.status = FileBytes::Status::Unreadable;
            out.error = std::strerror(errno);
            out.bytes.clear();
            ::close(fd);
            return out;
        }
        if (got == 0) {
            break;
        }
        if (static_cast<std::size_t>(got) > max_bytes - out.bytes.size()) {
            out.status = FileBytes::Status::Unreadable;
            out.error = std::strerror(EFBIG);
            out.bytes.clear();
            ::close(fd);
            return out;
        }
        out.bytes.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    out.status = FileBytes::Status::Ok;
    return out;
}

}  // namespace pet
