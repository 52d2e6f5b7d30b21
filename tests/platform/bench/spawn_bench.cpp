// Cost of starting and reaping `/bin/true` from a process shaped like a busy
// pet: a large touched heap and many threads writing into it. Two starts are
// compared: the process spawner's (the child borrows the parent's memory
// until exec) and a plain fork of the whole process followed by exec, as the
// spawner did before, kept here only for the comparison.
//
// Printed per start: the median and 90th percentile of the time until the
// start returned (the program is running) and until the child was reaped,
// and the parent's minor page faults (all its threads: after a fork every
// page a thread writes faults once, to be copied or made writable again).
//
//   build/tests/platform/bench/spawn_bench [--heap-mb N] [--threads N] [--spawns N]
//       [--only fork|spawner]
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "pet/platform/process_spawner.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t PAGE = 4096;

struct Settings {
    std::size_t heap_mb = 300;
    int threads = 16;
    int spawns = 300;
    std::string only;  // one path alone: "fork" or "spawner"
};

Settings parse(int argc, char** argv) {
    Settings settings;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const long value = std::strtol(argv[i + 1], nullptr, 10);
        if (name == "--heap-mb") {
            settings.heap_mb = static_cast<std::size_t>(std::max(1L, value));
        } else if (name == "--threads") {
            settings.threads = static_cast<int>(std::max(0L, value));
        } else if (name == "--only") {
            settings.only = argv[i + 1];
        } else if (name == "--spawns") {
            settings.spawns = static_cast<int>(std::max(1L, value));
        } else {
            std::fprintf(stderr, "unknown option %s\n", name.c_str());
            std::exit(2);
        }
    }
    return settings;
}

// The former start: fork the whole process, then in the copy the same steps
// the spawner's child takes before exec, with errno reported through a pipe.
pid_t fork_and_exec(char* const* argv) {
    int status[2];
    if (::pipe2(status, O_CLOEXEC) != 0) {
        return -1;
    }
    const int devnull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) {
            ::_exit(127);
        }
        ::setpgid(0, 0);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
            ::dup2(devnull, fd);
        }
        ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
        ::execv(argv[0], argv);
        const int error = errno;
        [[maybe_unused]] const ssize_t ignored = ::write(status[1], &error, sizeof error);
        ::_exit(127);
    }
    ::close(devnull);
    ::close(status[1]);
    int error = 0;
    ssize_t n = 0;
    do {
        n = ::read(status[0], &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    ::close(status[0]);
    return n == static_cast<ssize_t>(sizeof error) ? -1 : pid;
}

long minor_faults() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

double percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
    return values[index];
}

// A started child: its pid and whatever must live until it is reaped. The
// reap waits for the pid blocking, so that no polling interval enters the
// figures.
struct Child {
    pid_t pid = -1;
    std::shared_ptr<void> keep;
};
using Start = std::function<Child()>;

void measure(const char* name, const Start& start, int spawns) {
    for (int i = 0; i < 10; ++i) {  // warm-up
        const Child child = start();
        ::waitpid(child.pid, nullptr, 0);
    }
    std::vector<double> started_us;
    std::vector<double> reaped_us;
    const long faults_before = minor_faults();
    for (int i = 0; i < spawns; ++i) {
        const auto t0 = Clock::now();
        const Child child = start();
        const auto t1 = Clock::now();
        int status = 0;
        if (child.pid <= 0 || ::waitpid(child.pid, &status, 0) != child.pid || status != 0) {
            std::fprintf(stderr, "%s: start %d failed\n", name, i);
            std::exit(1);
        }
        const auto t2 = Clock::now();
        started_us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        reaped_us.push_back(std::chrono::duration<double, std::micro>(t2 - t0).count());
    }
    const double faults = static_cast<double>(minor_faults() - faults_before) / spawns;
    std::printf("%-8s %10.0f %10.0f %10.0f %10.0f %14.0f\n", name, percentile(started_us, 0.5),
                percentile(started_us, 0.9), percentile(reaped_us, 0.5), percentile(reaped_us, 0.9),
                faults);
}

}  // namespace

int main(int argc, char** argv) {
    const Settings settings = parse(argc, argv);
    const std::size_t heap_bytes = settings.heap_mb * 1024 * 1024;
    std::unique_ptr<char[]> heap(new char[heap_bytes]);
    std::memset(heap.get(), 1, heap_bytes);

    // Each thread keeps writing one byte per page of its own slice, as
    // decoder and paint threads keep writing frame buffers.
    std::atomic<bool> stop{false};
    // Whole passes over its slice, per thread.
    std::unique_ptr<std::atomic<long>[]> passes(new std::atomic<long>[settings.threads]());
    std::vector<std::thread> busy;
    const std::size_t slice = heap_bytes / static_cast<std::size_t>(std::max(1, settings.threads));
    for (int t = 0; t < settings.threads; ++t) {
        busy.emplace_back([&stop, &passes = passes[t],
                           begin = heap.get() + slice * static_cast<std::size_t>(t), slice] {
            while (!stop.load(std::memory_order_relaxed)) {
                for (std::size_t offset = 0; offset < slice; offset += PAGE) {
                    begin[offset] = static_cast<char>(begin[offset] + 1);
                }
                ++passes;
            }
        });
    }

    std::printf("heap %zu MB touched, %d busy threads, %d starts of /bin/true per path\n",
                settings.heap_mb, settings.threads, settings.spawns);
    std::printf("%-8s %10s %10s %10s %10s %14s\n", "path", "start p50", "start p90", "reap p50",
                "reap p90", "minflt/start");
    std::printf("%-8s %10s %10s %10s %10s %14s\n", "", "(us)", "(us)", "(us)", "(us)", "");

    // Pages that a fork left write-protected fault once more when next
    // written: two whole passes of every thread before a path is measured
    // keep those faults out of the next path's figures.
    const auto settle = [&] {
        for (int t = 0; t < settings.threads; ++t) {
            const long target = passes[t] + 2;
            while (passes[t] < target) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    };
    const auto wanted = [&](const std::string& path) {
        return settings.only.empty() || settings.only == path;
    };
    std::string program = "/bin/true";
    char* true_argv[] = {program.data(), nullptr};
    if (wanted("fork")) {
        settle();
        measure(
            "fork",
            [&] {
                return Child{fork_and_exec(true_argv), nullptr};
            },
            settings.spawns);
    }
    if (wanted("spawner")) {
        settle();
        measure(
            "spawner",
            [] {
                auto child = pet::platform::spawn_process({"/bin/true"}, {false, false});
                // Reaped by the caller; the object then finds its child gone.
                const pid_t pid = child->pid();
                return Child{pid, std::move(child)};
            },
            settings.spawns);
    }

    stop = true;
    for (std::thread& thread : busy) {
        thread.join();
    }
    return 0;
}
