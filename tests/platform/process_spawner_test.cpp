// What a child of the process spawner gets: its own process group (a signal
// to the parent's group, Ctrl+C in a terminal, reaches the parent and leaves
// the children to it), death with the parent, only its three standard
// descriptors, default signal handling; and what its starter learns: the
// errno of a program that cannot run.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "pet/platform/background_priority.h"
#include "pet/platform/background_priority_linux.h"
#include "pet/platform/process_spawner.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_data_dir.h"

namespace pet::platform {
namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::atomic<bool> g_interrupted{false};

void write_pid_file(const std::string& path, pid_t pid) {
    { std::ofstream(path + ".tmp") << pid << "\n"; }
    fs::rename(path + ".tmp", path);
}

// The pid a child writes into `path`, or 0 when none comes within a minute.
pid_t wait_for_pid_file(const fs::path& path) {
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (!fs::exists(path) && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_t pid = 0;
    std::ifstream(path) >> pid;
    return pid;
}

void sleep_until_interrupted() {
    const auto deadline = Clock::now() + std::chrono::seconds(120);
    while (!g_interrupted && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Leads a group as a shell's job does, starts one child, writes the child's
// pid and waits for SIGINT; ends with 0 when the child outlived the signal.
PET_TEST_CHILD(group_leader_with_child) {
    ::setpgid(0, 0);
    struct sigaction action {};
    action.sa_handler = [](int) { g_interrupted = true; };
    ::sigaction(SIGINT, &action, nullptr);
    const auto child = spawn_process({"/bin/sleep", "120"}, {false, false});
    write_pid_file(args.at(0), child->pid());
    sleep_until_interrupted();
    return g_interrupted && child->running() ? 0 : 3;
}

TEST(ProcessSpawner, ChildrenLeadTheirOwnGroupSoTheParentsGroupSignalMissesThem) {
    pet::testing::TempDataDir data;
    const fs::path pid_file = data.root() / "child-pid";
    auto leader = pet::testing::ChildProcess::start("group_leader_with_child", {pid_file.string()});
    const pid_t child = wait_for_pid_file(pid_file);
    ASSERT_GT(child, 0);
    EXPECT_EQ(::getpgid(child), child);
    EXPECT_EQ(::getpgid(leader.pid()), leader.pid());
    // Still in the session (and so on the terminal) of the pet.
    EXPECT_EQ(::getsid(child), ::getsid(leader.pid()));

    ASSERT_EQ(::kill(-leader.pid(), SIGINT), 0);
    EXPECT_EQ(leader.wait_for(60.0), 0);
}

// Asks for a sleeping child from a worker thread that then ends, writes the
// child's pid and waits to be killed.
PET_TEST_CHILD(starts_sleeper_from_ended_thread) {
    std::shared_ptr<SpawnedProcess> sleeper;
    std::thread([&] {
        try {
            sleeper = spawn_process({"/bin/sleep", "120"}, {false, false});
        } catch (const SpawnError&) {
        }
    }).join();
    CHILD_CHECK(sleeper != nullptr);
    // The death signal follows the thread that made the child, which must
    // be the spawner's, not the asking one's.
    CHILD_CHECK(!sleeper->wait_for(1.0).has_value());
    write_pid_file(args.at(0), sleeper->pid());
    sleep_until_interrupted();
    return 0;
}

// Orphans of this process's descendants come to it while it lives, so a
// test can wait for a grandchild's end.
class ScopedSubreaper {
  public:
    ScopedSubreaper() {
        ::prctl(PR_GET_CHILD_SUBREAPER, &previous_);
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    }
    ~ScopedSubreaper() { ::prctl(PR_SET_CHILD_SUBREAPER, previous_); }
    ScopedSubreaper(const ScopedSubreaper&) = delete;
    ScopedSubreaper& operator=(const ScopedSubreaper&) = delete;

  private:
    int previous_ = 0;
};

TEST(ProcessSpawner, ChildDiesWhenTheParentIsKilled) {
    ScopedSubreaper reaper;
    pet::testing::TempDataDir data;
    const fs::path pid_file = data.root() / "sleeper-pid";
    auto parent =
        pet::testing::ChildProcess::start("starts_sleeper_from_ended_thread", {pid_file.string()});
    const pid_t sleeper = wait_for_pid_file(pid_file);
    ASSERT_GT(sleeper, 0);

    parent.kill(SIGKILL);
    ASSERT_EQ(parent.wait_for(60.0), 128 + SIGKILL);
    // The sleeper is now ours to reap, once the kernel has killed it.
    int status = 0;
    pid_t reaped = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (reaped != sleeper && Clock::now() < deadline) {
        reaped = ::waitpid(sleeper, &status, WNOHANG);
        if (reaped != sleeper) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    if (reaped != sleeper) {
        ::kill(sleeper, SIGKILL);
        ::waitpid(sleeper, &status, 0);
        FAIL() << "the child outlived its killed parent";
    }
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
}

TEST(ProcessSpawner, EndingAChildEndsWhatItStartedToo) {
    for (const bool hard : {false, true}) {
        SCOPED_TRACE(hard ? "kill" : "terminate");
        // A wrapper that runs the real program as a child of its own, as a
        // packaged decoder's launcher script does.
        const auto wrapper =
            spawn_process({"/bin/sh", "-c", "/bin/sleep 120 >/dev/null & echo $!; exec >&-; wait"},
                          {true, false});
        const std::optional<std::string> line = wrapper->read_stdout(60.0, 64);
        ASSERT_TRUE(line) << "the wrapper said nothing";
        const pid_t inner = static_cast<pid_t>(std::stol(*line));
        ASSERT_GT(inner, 0);
        hard ? wrapper->kill() : wrapper->terminate();
        ASSERT_TRUE(wrapper->wait_for(60.0).has_value());
        // Not our child: it is gone once /proc no longer lists it alive.
        const auto alive = [inner] {
            std::string state;
            std::ifstream stat("/proc/" + std::to_string(inner) + "/stat");
            std::string skip;
            stat >> skip >> skip >> state;
            return stat.good() && state != "Z";
        };
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        while (alive() && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (alive()) {
            ::kill(inner, SIGKILL);
            FAIL() << "the wrapper's child outlived it";
        }
    }
}

// Writes into args[0] one line on what this process got from its starter.
PET_TEST_CHILD(report_what_i_got) {
    std::string report = ::getpgrp() == ::getpid() ? "pgrp=own" : "pgrp=inherited";
    int death_signal = 0;
    ::prctl(PR_GET_PDEATHSIG, &death_signal);
    report += " pdeathsig=" + std::to_string(death_signal);
    sigset_t blocked;
    ::sigprocmask(SIG_BLOCK, nullptr, &blocked);
    bool any_blocked = false;
    for (int number = 1; number < NSIG; ++number) {
        any_blocked = any_blocked || ::sigismember(&blocked, number) == 1;
    }
    report += any_blocked ? " mask=blocked" : " mask=empty";
    struct sigaction pipe_action {};
    ::sigaction(SIGPIPE, nullptr, &pipe_action);
    report += pipe_action.sa_handler == SIG_DFL ? " sigpipe=default" : " sigpipe=changed";
    report += " fds=";
    for (int fd = 0; fd < 1024; ++fd) {
        if (::fcntl(fd, F_GETFD) == -1) {
            continue;
        }
        char target[256] = {};
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
        const std::string name = n > 0 ? std::string(target, static_cast<std::size_t>(n)) : "?";
        report += (fd == 0 ? "" : ",") + std::to_string(fd) + ":" +
                  (name.rfind("pipe:", 0) == 0 ? "pipe" : name);
    }
    std::ofstream(args.at(0)) << report;
    return 0;
}

// The signal dispositions and descriptors of this process for a scope, set
// the way they could stand in the pet when it starts a child.
class PetLikeParent {
  public:
    explicit PetLikeParent(const fs::path& bait_file) {
        // Inheritable on purpose: a child that gets them leaks them.
        bait_fd_ = ::open(bait_file.c_str(), O_CREAT | O_RDWR, 0600);
        if (::pipe(bait_pipe_) != 0) {
            bait_pipe_[0] = bait_pipe_[1] = -1;
        }
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGPIPE, &ignore, &saved_pipe_action_);
    }
    ~PetLikeParent() {
        ::sigaction(SIGPIPE, &saved_pipe_action_, nullptr);
        for (int fd : {bait_fd_, bait_pipe_[0], bait_pipe_[1]}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    PetLikeParent(const PetLikeParent&) = delete;
    PetLikeParent& operator=(const PetLikeParent&) = delete;

  private:
    int bait_fd_ = -1;
    int bait_pipe_[2] = {-1, -1};
    struct sigaction saved_pipe_action_ {};
};

TEST(ProcessSpawner, ChildGetsItsOwnGroupTheDeathSignalDefaultSignalsAndOnlyItsStreams) {
    struct Case {
        const char* name;
        bool capture_stdout;
        bool capture_stderr;
        const char* fds;
    };
    const Case cases[] = {
        {"nothing captured", false, false, "0:/dev/null,1:/dev/null,2:/dev/null"},
        {"standard output captured", true, false, "0:/dev/null,1:pipe,2:/dev/null"},
        {"both streams captured", true, true, "0:/dev/null,1:pipe,2:pipe"},
    };
    pet::testing::TempDataDir data;
    PetLikeParent parent(data.root() / "bait");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path report_file = data.root() / "report";
        fs::remove(report_file);
        SpawnOptions options;
        options.capture_stdout = c.capture_stdout;
        options.capture_stderr = c.capture_stderr;
        const auto child = spawn_process(
            {"/proc/self/exe", "--child=report_what_i_got", report_file.string()}, options);
        ASSERT_EQ(child->wait_for(60.0), 0);
        std::string report;
        std::getline(std::ifstream(report_file), report);
        EXPECT_EQ(report,
                  std::string("pgrp=own pdeathsig=9 mask=empty sigpipe=default fds=") + c.fds);
    }
}

TEST(ProcessSpawner, ChildRunsInTheAskedFolderWithTheAskedEnvironment) {
    pet::testing::TempDataDir data;
    const fs::path folder = data.root() / "work";
    fs::create_directories(folder);
    SpawnOptions options;
    options.working_directory = folder.string();
    options.environment = std::vector<std::string>{"ONLY_ONE=here"};
    const auto child =
        spawn_process({"/bin/sh", "-c", "pwd; echo \"$ONLY_ONE\"; echo \"$HOME\""}, options);
    EXPECT_EQ(child->read_stdout(60.0, 4096), folder.string() + "\nhere\n\n");
    EXPECT_EQ(child->wait_for(60.0), 0);

    // Without either, the spawner's own.
    const auto plain = spawn_process({"/bin/sh", "-c", "pwd"});
    EXPECT_EQ(plain->read_stdout(60.0, 4096), fs::current_path().string() + "\n");
    EXPECT_EQ(plain->wait_for(60.0), 0);

    options.working_directory = (data.root() / "missing").string();
    try {
        spawn_process({"/bin/true"}, options);
        ADD_FAILURE() << "started in a folder that does not exist";
    } catch (const SpawnError& error) {
        EXPECT_NE(std::string(error.what()).find(std::strerror(ENOENT)), std::string::npos)
            << error.what();
    }
}

TEST(ProcessSpawner, ADetachedChildLeadsASessionWithoutDeathSignalAndOutlivesItsHandle) {
    pet::testing::TempDataDir data;
    const fs::path report_file = data.root() / "report";
    SpawnOptions options;
    options.capture_stdout = false;
    options.detached = true;
    const auto reporter = spawn_process(
        {"/proc/self/exe", "--child=report_what_i_got", report_file.string()}, options);
    ASSERT_EQ(reporter->wait_for(60.0), 0);
    std::string report;
    std::getline(std::ifstream(report_file), report);
    EXPECT_EQ(report.substr(0, report.find(" fds=")),
              "pgrp=own pdeathsig=0 mask=empty sigpipe=default");

    auto sleeper = spawn_process({"/bin/sleep", "120"}, options);
    const pid_t pid = sleeper->pid();
    EXPECT_EQ(::getsid(pid), pid);
    sleeper.reset();
    EXPECT_EQ(::kill(pid, 0), 0) << "the handle's end killed a detached child";
    ::kill(pid, SIGKILL);
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
}

TEST(ProcessSpawner, ProgramThatCannotRunIsReportedWithItsErrno) {
    pet::testing::TempDataDir data;
    const fs::path not_executable = data.write_file("plain.txt", "hello\n");
    const fs::path not_a_program = data.write_file("garbage.bin", "\x01\x02\x03 not a program\n");
    fs::permissions(not_a_program, fs::perms::owner_all);
    struct Case {
        const char* name;
        std::string path;
        int error;
    };
    const Case cases[] = {
        {"missing file", (data.root() / "missing").string(), ENOENT},
        {"no execute permission", not_executable.string(), EACCES},
        {"a directory", data.root().string(), EACCES},
        {"not a program format", not_a_program.string(), ENOEXEC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            spawn_process({c.path, "--version"});
            ADD_FAILURE() << "started";
        } catch (const SpawnError& error) {
            EXPECT_NE(std::string(error.what()).find(std::strerror(c.error)), std::string::npos)
                << error.what();
        }
    }
}

// A child given a working directory and a stdin pipe runs in that folder
// and reads what the parent writes; a folder that cannot be entered fails
// the start; writing to a child that has gone reports false instead of
// ending the parent with SIGPIPE.
TEST(ProcessSpawner, ChildReadsThePipedInputInItsWorkingDirectory) {
    pet::testing::TempDataDir data;
    const fs::path folder = data.root() / "work dir";
    fs::create_directories(folder);
    SpawnOptions options;
    options.pipe_stdin = true;
    options.working_directory = folder.string();
    const auto child =
        spawn_process({"/bin/sh", "-c", "pwd; read line; echo \"got $line\""}, options);
    ASSERT_GE(child->stdin_fd(), 0);
    ASSERT_TRUE(child->write_stdin("hello\n", 10.0));
    EXPECT_EQ(child->read_stdout(60.0, 1024), folder.string() + "\ngot hello\n");
    EXPECT_EQ(child->wait_for(60.0), 0);
    EXPECT_FALSE(child->write_stdin("late\n", 1.0));

    options.working_directory = (data.root() / "missing").string();
    EXPECT_THROW(spawn_process({"/bin/true"}, options), SpawnError);
}

// A child asked to yield runs that much nicer than its starter, never past
// the weakest niceness; the processor time it used is known once it is
// reaped, not before.
TEST(ProcessSpawner, ChildRunsAtTheAskedNicenessAndTellsItsProcessorTimeOnceReaped) {
    errno = 0;
    const int own = ::getpriority(PRIO_PROCESS, 0);
    ASSERT_EQ(errno, 0);
    const int cases[] = {0, 7, 40};
    for (const int increment : cases) {
        SCOPED_TRACE(increment);
        SpawnOptions options;
        options.nice_increment = increment;
        // `nice` prints the niceness it runs at; the loop spends a little
        // processor time after it.
        const auto child = spawn_process(
            {"/bin/sh", "-c", "nice; i=0; while [ $i -lt 20000 ]; do i=$((i + 1)); done"}, options);
        EXPECT_FALSE(child->cpu_seconds().has_value());
        EXPECT_EQ(child->read_stdout(60.0, 64),
                  std::to_string(std::min(own + increment, 19)) + "\n");
        ASSERT_EQ(child->wait_for(60.0), 0);
        ASSERT_TRUE(child->cpu_seconds().has_value());
        EXPECT_GT(*child->cpu_seconds(), 0.0);
    }
}

long io_priority_of(pid_t pid) {
    return ::syscall(SYS_ioprio_get, IOPRIO_WHO_PROCESS_VALUE, pid);
}

// Work in the background gives way to every other thread and disk user:
// a child asked for it is in the idle classes from its first instruction
// (the start returns after its exec), and a thread moves itself alone.
TEST(ProcessSpawner, BackgroundWorkRunsInTheIdleClassesAndLeavesItsStarterAsItWas) {
    const int own_policy = ::sched_getscheduler(0);
    const long own_io = io_priority_of(0);
    SpawnOptions options;
    options.background = true;
    const auto child = spawn_process({"/bin/sleep", "30"}, options);
    EXPECT_EQ(::sched_getscheduler(child->pid()), SCHED_IDLE);
    EXPECT_EQ(io_priority_of(child->pid()), IOPRIO_IDLE_VALUE);
    child->kill();
    const auto plain = spawn_process({"/bin/sleep", "30"});
    EXPECT_EQ(::sched_getscheduler(plain->pid()), own_policy);
    plain->kill();

    int thread_policy = -1;
    long thread_io = -1;
    std::thread([&] {
        ASSERT_TRUE(run_thread_in_background());
        thread_policy = ::sched_getscheduler(0);
        thread_io = io_priority_of(0);
    }).join();
    EXPECT_EQ(thread_policy, SCHED_IDLE);
    EXPECT_EQ(thread_io, IOPRIO_IDLE_VALUE);
    EXPECT_EQ(::sched_getscheduler(0), own_policy);
    EXPECT_EQ(io_priority_of(0), own_io);
}

TEST(ProcessSpawner, ManyThreadsStartingAtOnceEachGetTheirOwnChildAndReapIt) {
    constexpr int THREADS = 8;
    constexpr int STARTS_PER_THREAD = 25;
    std::atomic<int> finished{0};
    std::vector<std::string> failures[THREADS];
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([t, &finished, &failures] {
            for (int i = 0; i < STARTS_PER_THREAD; ++i) {
                const std::string word = std::to_string(t) + "-" + std::to_string(i);
                try {
                    const auto child = spawn_process({"/bin/echo", word});
                    // Each output pipe belongs to its own child.
                    const auto out = child->read_stdout(60.0, 64);
                    const auto status = child->wait_for(60.0);
                    if (out != word + "\n" || status != 0) {
                        failures[t].push_back(word + ": " + out.value_or("(no output)"));
                    }
                } catch (const SpawnError& error) {
                    failures[t].push_back(word + ": " + error.what());
                }
            }
            ++finished;
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(finished, THREADS);
    for (const auto& failed : failures) {
        EXPECT_TRUE(failed.empty()) << failed.front();
    }
}

}  // namespace
}  // namespace pet::platform
