#include "pet/platform/spawned_process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>

#include <poll.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pet::platform {

namespace {

using Clock = std::chrono::steady_clock;

void close_fd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

}  // namespace

SpawnedProcess::SpawnedProcess(pid_t pid, int stdout_fd, int stderr_fd,
                               std::vector<std::string> argv, int stdin_fd)
    : pid_(pid),
      stdin_fd_(stdin_fd),
      stdout_fd_(stdout_fd),
      stderr_fd_(stderr_fd),
      argv_(std::move(argv)) {}

SpawnedProcess::~SpawnedProcess() {
    close_pipes();
    if (!poll() && !leave_running_) {
        kill();
        // A killed child ends at once; the bound only guards against a
        // child stuck in the kernel, which then stays a zombie of ours.
        wait_for(1.0);
    }
}

void SpawnedProcess::close_pipes() {
    close_fd(stdin_fd_);
    close_fd(stdout_fd_);
    close_fd(stderr_fd_);
}

void SpawnedProcess::signal(int number) {
    std::lock_guard guard(reap_lock_);
    if (!status_) {
        // The child leads a group of its own: the signal goes to the group,
        // so that what a decoder started (a wrapper's real decoder, a
        // pipeline's stages) ends with it. Its id stays ours until reaped.
        if (::kill(-pid_, number) != 0) {
            ::kill(pid_, number);
        }
    }
}

void SpawnedProcess::terminate() {
    signal(SIGTERM);
}

void SpawnedProcess::kill() {
    signal(SIGKILL);
}

std::optional<int> SpawnedProcess::poll() {
    std::lock_guard guard(reap_lock_);
    if (status_) {
        return status_;
    }
    int status = 0;
    rusage usage{};
    const pid_t done = ::wait4(pid_, &status, WNOHANG, &usage);
    if (done == pid_) {
        status_ = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
        const auto seconds = [](const timeval& t) {
            return double(t.tv_sec) + double(t.tv_usec) / 1e6;
        };
        cpu_seconds_ = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    } else if (done < 0 && errno == ECHILD) {
        status_ = -1;  // reaped elsewhere (SIGCHLD ignored): gone all the same
    }
    return status_;
}

std::optional<double> SpawnedProcess::cpu_seconds() {
    std::lock_guard guard(reap_lock_);
    return cpu_seconds_;
}

std::optional<int> SpawnedProcess::wait_for(double seconds) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    auto pause = std::chrono::microseconds(200);
    while (true) {
        if (auto status = poll()) {
            return status;
        }
        if (Clock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(10000));
    }
}

bool SpawnedProcess::write_stdin(const std::string& data, double seconds) {
    if (stdin_fd_ < 0) {
        return false;
    }
    // A write into a pipe whose reader is gone raises SIGPIPE, which would
    // end the pet: it is held back on this thread and taken away unseen.
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &before);
    const bool was_pending = [&] {
        sigset_t pending;
        sigpending(&pending);
        return sigismember(&pending, SIGPIPE) == 1;
    }();
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    std::size_t done = 0;
    bool broken = false;
    while (done < data.size()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            break;
        }
        pollfd entry{stdin_fd_, POLLOUT, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            break;
        }
        const ssize_t n = ::write(stdin_fd_, data.data() + done, data.size() - done);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (n < 0) {
            broken = errno == EPIPE;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (broken && !was_pending) {
        const timespec now{0, 0};
        sigtimedwait(&pipe_signal, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return done == data.size();
}

std::optional<std::string> SpawnedProcess::read_stdout(double seconds, std::size_t max_bytes) {
    if (stdout_fd_ < 0) {
        return std::nullopt;
    }
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    std::string out;
    char buffer[8192];
    while (true) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            return std::nullopt;
        }
        pollfd entry{stdout_fd_, POLLIN, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return std::nullopt;
        }
        const ssize_t n = ::read(stdout_fd_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return std::nullopt;
        }
        if (n == 0) {
            return out;
        }
        if (out.size() + static_cast<std::size_t>(n) > max_bytes) {
            return std::nullopt;
        }
        out.append(buffer, static_cast<std::size_t>(n));
    }
}

}  // namespace pet::platform
