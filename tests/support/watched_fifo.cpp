#include "tests/support/watched_fifo.h"

#include <chrono>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pet::testing {

WatchedFifo::WatchedFifo(std::filesystem::path path) : path_(std::move(path)) {
    if (::mkfifo(path_.c_str(), 0600) != 0) {
        throw std::runtime_error("mkfifo failed: " + path_.string());
    }
    watcher_ = std::thread([this] {
        while (!stop_.load()) {
            // ENXIO while no reader waits; a waiting reader is let go with
            // an empty file at once.
            const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                opens_.fetch_add(1);
                ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
}

WatchedFifo::~WatchedFifo() {
    stop_.store(true);
    watcher_.join();
    ::unlink(path_.c_str());
}

}  // namespace pet::testing
