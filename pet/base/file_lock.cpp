#include "pet/base/file_lock.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace pet {

FileLock FileLock::try_once(const std::filesystem::path& lock_path) {
    const int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return FileLock(-1, errno);
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        return FileLock(-1, error);
    }
    return FileLock(fd, 0);
}

FileLock FileLock::acquire(const std::filesystem::path& lock_path, double timeout_s,
                           double poll_s) {
    using Clock = std::chrono::steady_clock;
    // Bounded so that the chrono conversions stay defined.
    const auto seconds = [](double value, double low) {
        return std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(std::clamp(value, low, 1e7)));
    };
    const auto deadline = Clock::now() + seconds(timeout_s, 0.0);
    const auto poll = seconds(poll_s, 0.001);
    for (;;) {
        FileLock attempt = try_once(lock_path);
        const bool busy = attempt.error_ == EWOULDBLOCK || attempt.error_ == EINTR;
        const auto now = Clock::now();
        if (attempt.held() || !busy || now >= deadline) {
            return attempt;
        }
        std::this_thread::sleep_for(std::min<Clock::duration>(poll, deadline - now));
    }
}

FileLock::FileLock(FileLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), error_(other.error_) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = std::exchange(other.fd_, -1);
        error_ = other.error_;
    }
    return *this;
}

int FileLock::release() {
    if (fd_ < 0) {
        return 0;
    }
    const int error = ::flock(fd_, LOCK_UN) == 0 ? 0 : errno;
    ::close(std::exchange(fd_, -1));
    return error;
}

FileLock::~FileLock() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

}  // namespace pet
