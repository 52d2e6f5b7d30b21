#include "pet/platform/process_spawner.h"

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "pet/platform/thread_name.h"

namespace pet::platform {

namespace {

struct Started {
    pid_t pid = -1;
    int stdout_fd = -1;
    int stderr_fd = -1;
    int error = 0;  // errno of a failed start
};

void close_fd(int fd) {
    if (fd >= 0) {
        ::close(fd);
    }
}

// In the child: put `fd` on `target`, clearing close-on-exec either way.
void move_fd(int fd, int target) {
    if (fd == target) {
        ::fcntl(fd, F_SETFD, 0);
    } else {
        ::dup2(fd, target);
    }
}

// Runs between fork and exec: async-signal-safe calls only.
[[noreturn]] void exec_child(char* const* argv, pid_t parent, int devnull, int out, int err,
                             int status_pipe) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) {
        ::_exit(127);  // the parent is already gone
    }
    // A group of its own: Ctrl+C in a terminal signals the whole foreground
    // group, and must reach the pet alone, which then ends its children in
    // order instead of losing them under a playing clip.
    ::setpgid(0, 0);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction deflt {};
    deflt.sa_handler = SIG_DFL;
    ::sigaction(SIGPIPE, &deflt, nullptr);

    move_fd(devnull, STDIN_FILENO);
    move_fd(out >= 0 ? out : devnull, STDOUT_FILENO);
    move_fd(err >= 0 ? err : devnull, STDERR_FILENO);
    // Nothing else of the pet reaches the program: lock files in
    // particular, whose flock would otherwise live on in the child.
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
        rlimit limit{};
        const rlim_t top = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 ? limit.rlim_cur : 1024;
        for (rlim_t fd = 3; fd < top && fd < 65536; ++fd) {
            ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
        }
    }
    ::execv(argv[0], argv);
    const int error = errno;
    [[maybe_unused]] const ssize_t ignored = ::write(status_pipe, &error, sizeof error);
    ::_exit(127);
}

Started fork_and_exec(const std::vector<std::string>& args, const SpawnOptions& options) {
    Started started;
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);

    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    int status[2] = {-1, -1};
    const int devnull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    const bool pipes_ok = devnull >= 0 &&
                          (!options.capture_stdout || ::pipe2(out, O_CLOEXEC) == 0) &&
                          (!options.capture_stderr || ::pipe2(err, O_CLOEXEC) == 0) &&
                          ::pipe2(status, O_CLOEXEC) == 0;
    const auto close_all = [&] {
        for (int fd : {devnull, out[0], out[1], err[0], err[1], status[0], status[1]}) {
            close_fd(fd);
        }
    };
    if (!pipes_ok) {
        started.error = errno;
        close_all();
        return started;
    }
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        exec_child(argv.data(), parent, devnull, out[1], err[1], status[1]);
    }
    if (pid < 0) {
        started.error = errno;
        close_all();
        return started;
    }
    for (int fd : {devnull, out[1], err[1], status[1]}) {
        close_fd(fd);
    }
    // The status pipe closes on a successful exec; a failed one sends errno.
    int child_error = 0;
    ssize_t n = 0;
    do {
        n = ::read(status[0], &child_error, sizeof child_error);
    } while (n < 0 && errno == EINTR);
    close_fd(status[0]);
    if (n == static_cast<ssize_t>(sizeof child_error)) {
        int ignored = 0;
        ::waitpid(pid, &ignored, 0);
        close_fd(out[0]);
        close_fd(err[0]);
        started.error = child_error;
        return started;
    }
    started.pid = pid;
    started.stdout_fd = out[0];
    started.stderr_fd = err[0];
    return started;
}

// The thread never ends while the process lives; it is created on first
// use and deliberately never destroyed or joined.
class Spawner {
  public:
    Spawner() : owner_(::getpid()) {
        std::thread([this] {
            set_current_thread_name("pet-spawner");
            run();
        }).detach();
    }

    pid_t owner() const { return owner_; }

    Started spawn(const std::vector<std::string>& argv, const SpawnOptions& options) {
        auto job = std::make_shared<std::packaged_task<Started()>>([&argv, &options] {
            if (options.abandoned && options.abandoned()) {
                Started dropped;
                dropped.error = ECANCELED;
                return dropped;
            }
            return fork_and_exec(argv, options);
        });
        std::future<Started> result = job->get_future();
        {
            std::lock_guard guard(lock_);
            jobs_.push_back([job] { (*job)(); });
        }
        wake_.notify_one();
        return result.get();
    }

  private:
    void run() {
        while (true) {
            std::function<void()> job;
            {
                std::unique_lock guard(lock_);
                wake_.wait(guard, [this] { return !jobs_.empty(); });
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
    }

    const pid_t owner_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
};

Spawner& spawner() {
    static std::mutex lock;
    static Spawner* instance = nullptr;
    std::lock_guard guard(lock);
    // A process forked from this one has no spawner thread: it gets its own.
    if (instance == nullptr || instance->owner() != ::getpid()) {
        instance = new Spawner();
    }
    return *instance;
}

}  // namespace

std::shared_ptr<SpawnedProcess> spawn_process(const std::vector<std::string>& argv,
                                              const SpawnOptions& options) {
    if (argv.empty() || argv.front().empty()) {
        throw SpawnError("没有可执行文件");
    }
    const Started started = spawner().spawn(argv, options);
    if (started.pid < 0) {
        throw SpawnError("无法启动 " + argv.front() + ": " + std::strerror(started.error));
    }
    return std::make_shared<SpawnedProcess>(started.pid, started.stdout_fd, started.stderr_fd,
                                            argv);
}

}  // namespace pet::platform
