#include "pet/media/file_bytes.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace pet::media {

FileBytes read_file_bytes(const std::filesystem::path& path, std::size_t max_bytes) {
    FileBytes result;
    const auto fail = [&result](int error_number) {
        result.bytes.reset();
        result.error_number = error_number;
        result.error = std::strerror(error_number);
        return result;
    };
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return fail(errno);
    }
    std::string bytes;
    char buffer[65536];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int error_number = errno;
            ::close(fd);
            return fail(error_number);
        }
        if (n == 0) {
            break;
        }
        if (bytes.size() + static_cast<std::size_t>(n) > max_bytes) {
            ::close(fd);
            return fail(EFBIG);
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    result.bytes = std::move(bytes);
    return result;
}

}  // namespace pet::media
