#include "pet/platform/process_spawner.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include <dlfcn.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "pet/platform/background_priority_linux.h"
#include "pet/platform/thread_name.h"

extern char** environ;

namespace pet::platform {

namespace {

struct Started {
    pid_t pid = -1;
    int stdin_fd = -1;
    int stdout_fd = -1;
    int stderr_fd = -1;
    int error = 0;  // errno of a failed start
};

void close_fd(int fd) {
    if (fd >= 0) {
        ::close(fd);
    }
}

// --- The child side ------------------------------------------------------
//
// The child shares the pet's memory until exec (CLONE_VM): copying a large
// multi-threaded process for every decoder costs the page-table copy, then
// copy-on-write faults with TLB shootdowns on every thread, and a copy of
// the pet per start in flight. In return the child may touch nothing that
// another thread of the pet could be using: no allocation, no lock, no libc
// wrapper that a sanitizer intercepts (its runtime keeps shared state, and
// its `_exit` would run the exit checks). So the child makes raw system
// calls only, on data the parent prepared, and its functions are not
// instrumented.
#define PET_CHILD_SIDE __attribute__((no_sanitize("address", "thread", "undefined")))

// rt_sigaction's record as the kernel reads it on x86-64 and arm64 (glibc's
// struct sigaction has another layout).
#if !defined(__x86_64__) && !defined(__aarch64__)
#error "kernel sigaction layout unknown for this architecture"
#endif
struct KernelSigaction {
    void* handler;
    unsigned long flags;
    void* restorer;
    std::uint64_t mask;
};
constexpr std::size_t KERNEL_SIGSET_BYTES = sizeof(std::uint64_t);
constexpr int KERNEL_SIGNALS = 64;
void* const HANDLER_DEFAULT = nullptr;                    // SIG_DFL
void* const HANDLER_IGNORE = reinterpret_cast<void*>(1);  // SIG_IGN

// What the child needs, built by the parent before the clone.
struct ChildPlan {
    const char* path = nullptr;
    char* const* argv = nullptr;
    char* const* envp = nullptr;
    pid_t parent = -1;
    int devnull = -1;
    int in = -1;                      // -1: /dev/null
    int out = -1;                     // -1: /dev/null
    int err = -1;                     // -1: /dev/null
    long fd_limit = 1024;             // for kernels without close_range
    const char* directory = nullptr;  // null: the spawner's
    int nice = 0;                     // the niceness to run at, when `renice`
    bool renice = false;
    bool background = false;
    bool detached = false;
    // errno of the failed exec, written by the child; the parent reads it
    // once the clone returns (CLONE_VFORK: after the child's exec or exit).
    int error = 0;
};

[[noreturn]] PET_CHILD_SIDE void child_exit() {
    ::syscall(SYS_exit_group, 127);
    __builtin_unreachable();
}

// Put `fd` on `target`, clearing close-on-exec either way.
PET_CHILD_SIDE void child_move_fd(int fd, int target) {
    if (fd == target) {
        ::syscall(SYS_fcntl, fd, F_SETFD, 0);
    } else {
        ::syscall(SYS_dup3, fd, target, 0);
    }
}

// A handler of ours must never run in the child: it would run on the pet's
// memory. Every caught signal goes back to its default; ignored ones stay
// ignored through exec, except SIGPIPE, whose default ends a decoder that
// writes into a pipe the pet has closed.
PET_CHILD_SIDE void child_reset_signals() {
    for (int number = 1; number <= KERNEL_SIGNALS; ++number) {
        if (number == SIGKILL || number == SIGSTOP) {
            continue;
        }
        KernelSigaction current{};
        if (::syscall(SYS_rt_sigaction, number, nullptr, &current, KERNEL_SIGSET_BYTES) != 0 ||
            current.handler == HANDLER_DEFAULT ||
            (current.handler == HANDLER_IGNORE && number != SIGPIPE)) {
            continue;
        }
        const KernelSigaction fallback{};  // SIG_DFL, no flags, empty mask
        ::syscall(SYS_rt_sigaction, number, &fallback, nullptr, KERNEL_SIGSET_BYTES);
    }
    const std::uint64_t none = 0;
    ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &none, nullptr, KERNEL_SIGSET_BYTES);
}

PET_CHILD_SIDE int run_child(void* raw_plan) {
    ChildPlan& plan = *static_cast<ChildPlan*>(raw_plan);
    if (plan.detached) {
        // Away from the pet's terminal and session: the session's end
        // (a closed terminal's hang-up) is not the service's end.
        ::syscall(SYS_setsid);
    } else {
        ::syscall(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
        if (::syscall(SYS_getppid) != plan.parent) {
            child_exit();  // the parent is already gone
        }
        // A group of its own: Ctrl+C in a terminal signals the whole
        // foreground group, and must reach the pet alone, which then ends
        // its children in order instead of losing them under a playing clip.
        ::syscall(SYS_setpgid, 0, 0);
    }
    if (plan.renice) {
        // The raw call takes the niceness itself (only the raw getpriority
        // answers 20 - niceness). Failure leaves the spawner's niceness.
        ::syscall(SYS_setpriority, PRIO_PROCESS, 0, plan.nice);
    }
    if (plan.background) {
        // Failures leave the niceness above to do what it can.
        const sched_param none{};
        ::syscall(SYS_sched_setscheduler, 0, SCHED_IDLE, &none);
        ::syscall(SYS_ioprio_set, IOPRIO_WHO_PROCESS_VALUE, 0, IOPRIO_IDLE_VALUE);
    }
    child_reset_signals();

    if (plan.directory != nullptr && ::syscall(SYS_chdir, plan.directory) != 0) {
        plan.error = errno;
        child_exit();
    }
    child_move_fd(plan.in >= 0 ? plan.in : plan.devnull, STDIN_FILENO);
    child_move_fd(plan.out >= 0 ? plan.out : plan.devnull, STDOUT_FILENO);
    child_move_fd(plan.err >= 0 ? plan.err : plan.devnull, STDERR_FILENO);
    // Nothing else of the pet reaches the program: lock files in
    // particular, whose flock would otherwise live on in the child.
    if (::syscall(SYS_close_range, 3L, static_cast<long>(~0U),
                  static_cast<long>(CLOSE_RANGE_CLOEXEC)) != 0) {
        for (long fd = 3; fd < plan.fd_limit; ++fd) {
            ::syscall(SYS_fcntl, fd, F_SETFD, FD_CLOEXEC);
        }
    }
    ::syscall(SYS_execve, plan.path, plan.argv, plan.envp);
    plan.error = errno;
    child_exit();
}

// --- The parent side -----------------------------------------------------

// Blocks every signal on the calling thread, glibc's own included (which
// sigprocmask would leave open), for as long as it lives: the child starts
// with this mask, so nothing can reach it before it has reset its handlers.
class AllSignalsBlocked {
  public:
    AllSignalsBlocked() {
        const std::uint64_t all = ~std::uint64_t{0};
        ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &all, &saved_, KERNEL_SIGSET_BYTES);
    }
    ~AllSignalsBlocked() {
        ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &saved_, nullptr, KERNEL_SIGSET_BYTES);
    }
    AllSignalsBlocked(const AllSignalsBlocked&) = delete;
    AllSignalsBlocked& operator=(const AllSignalsBlocked&) = delete;

  private:
    std::uint64_t saved_ = 0;
};

// The stack the child runs on until exec. One is enough: only the spawner
// thread clones, and it is suspended until the child no longer uses it.
class ChildStack {
  public:
    static constexpr std::size_t SIZE = 64 * 1024;

    ChildStack() {
        // A guard page below it turns an overflow into a fault of the child
        // instead of a write into the pet's memory.
        void* mapping = ::mmap(nullptr, SIZE + GUARD, PROT_READ | PROT_WRITE,
                               MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
        if (mapping == MAP_FAILED) {
            return;
        }
        if (::mprotect(mapping, GUARD, PROT_NONE) != 0) {
            ::munmap(mapping, SIZE + GUARD);
            return;
        }
        top_ = static_cast<char*>(mapping) + GUARD + SIZE;
    }

    // The highest address (stacks grow down), or null when it could not be
    // mapped.
    void* top() const { return top_; }

  private:
    static constexpr std::size_t GUARD = 4096;
    void* top_ = nullptr;
};

using CloneCall = int (*)(int (*)(void*), void*, int, void*, ...);

// ThreadSanitizer's runtime takes every clone for a fork: the child resets
// the runtime's state as a forked copy would, but with CLONE_VM that state
// is the pet's own, so the spawner thread would run on with its
// synchronisation ignored and every hand-off from it read as a race. The
// child calls nothing the runtime sees, so the C library's clone is enough.
CloneCall libc_clone() {
#if defined(__SANITIZE_THREAD__)
    static const auto real = [] {
        void* libc = ::dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
        void* found = libc != nullptr ? ::dlsym(libc, "clone") : nullptr;
        return found != nullptr ? reinterpret_cast<CloneCall>(found) : &::clone;
    }();
    return real;
#else
    return &::clone;
#endif
}

// The niceness of the calling thread (on Linux it is per thread) raised by
// `increment`, at most 19; nothing when it cannot be read.
std::optional<int> raised_niceness(int increment) {
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, 0);
    if (current == -1 && errno != 0) {
        return std::nullopt;
    }
    return std::min(current + increment, 19);
}

long descriptor_limit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return 65536;
    }
    return static_cast<long>(std::min<rlim_t>(limit.rlim_cur, 65536));
}

Started clone_and_exec(const std::vector<std::string>& args, const SpawnOptions& options,
                       const ChildStack& stack) {
    Started started;
    if (stack.top() == nullptr) {
        started.error = ENOMEM;
        return started;
    }
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    if (options.environment) {
        for (const std::string& entry : *options.environment) {
            envp.push_back(const_cast<char*>(entry.c_str()));
        }
        envp.push_back(nullptr);
    }

    int in[2] = {-1, -1};
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    const int devnull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    const bool pipes_ok = devnull >= 0 && (!options.pipe_stdin || ::pipe2(in, O_CLOEXEC) == 0) &&
                          (!options.capture_stdout || ::pipe2(out, O_CLOEXEC) == 0) &&
                          (!options.capture_stderr || ::pipe2(err, O_CLOEXEC) == 0);
    const auto close_child_ends = [&] {
        for (int fd : {devnull, in[0], out[1], err[1]}) {
            close_fd(fd);
        }
    };
    if (!pipes_ok) {
        started.error = errno;
        close_child_ends();
        close_fd(in[1]);
        close_fd(out[0]);
        close_fd(err[0]);
        return started;
    }

    if (in[1] >= 0) {
        // The pet's end never blocks: a child that stops reading must not
        // hold the writer beyond its own bound.
        ::fcntl(in[1], F_SETFL, ::fcntl(in[1], F_GETFL) | O_NONBLOCK);
    }
    ChildPlan plan;
    plan.path = argv.front();
    plan.argv = argv.data();
    plan.envp = options.environment ? envp.data() : environ;
    plan.detached = options.detached;
    plan.parent = ::getpid();
    plan.devnull = devnull;
    plan.in = in[0];
    plan.out = out[1];
    plan.err = err[1];
    plan.fd_limit = descriptor_limit();
    if (!options.working_directory.empty()) {
        plan.directory = options.working_directory.c_str();
    }
    if (options.nice_increment > 0) {
        if (const std::optional<int> nice = raised_niceness(options.nice_increment)) {
            plan.nice = *nice;
            plan.renice = true;
        }
    }
    plan.background = options.background;
    pid_t pid = -1;
    int clone_error = 0;
    {
        AllSignalsBlocked blocked;
        pid = libc_clone()(&run_child, stack.top(), CLONE_VM | CLONE_VFORK | SIGCHLD, &plan);
        clone_error = errno;
    }
    close_child_ends();
    if (pid < 0 || plan.error != 0) {
        if (pid >= 0) {
            // Already exited (CLONE_VFORK): the wait does not block.
            int ignored = 0;
            ::waitpid(pid, &ignored, 0);
        }
        close_fd(in[1]);
        close_fd(out[0]);
        close_fd(err[0]);
        started.error = pid < 0 ? clone_error : plan.error;
        return started;
    }
    started.pid = pid;
    started.stdin_fd = in[1];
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
        auto job = std::make_shared<std::packaged_task<Started()>>([this, &argv, &options] {
            if (options.abandoned && options.abandoned()) {
                Started dropped;
                dropped.error = ECANCELED;
                return dropped;
            }
            return clone_and_exec(argv, options, stack_);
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
    const ChildStack stack_;  // used by the spawner thread only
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
    auto process = std::make_shared<SpawnedProcess>(started.pid, started.stdout_fd,
                                                    started.stderr_fd, argv, started.stdin_fd);
    if (options.detached) {
        process->leave_running_when_released();
    }
    return process;
}

}  // namespace pet::platform
