#include "tests/support/child_process.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>
#include <thread>
#include <utility>

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include "tests/support/sanitizer.h"

extern char** environ;

namespace pet::testing {
namespace {

std::map<std::string, ChildBody>& registry() {
    static std::map<std::string, ChildBody> children;
    return children;
}

constexpr const char* kChildPrefix = "--child=";

}  // namespace

bool register_child(const std::string& name, ChildBody body) {
    // Two bodies under one name would silently run the wrong one.
    if (!registry().emplace(name, std::move(body)).second) {
        std::fprintf(stderr, "two test children are named %s\n", name.c_str());
        std::abort();
    }
    return true;
}

std::optional<int> run_child_from_args(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], kChildPrefix, std::strlen(kChildPrefix)) != 0) {
            continue;
        }
        const std::string name = argv[i] + std::strlen(kChildPrefix);
        std::vector<std::string> args(argv + i + 1, argv + argc);
        auto found = registry().find(name);
        if (found == registry().end()) {
            return 97;
        }
        return found->second(args);
    }
    return std::nullopt;
}

ChildProcess ChildProcess::start(const std::string& name, const std::vector<std::string>& args,
                                 const std::vector<std::string>& extra_env) {
    std::vector<std::string> argv_text{"/proc/self/exe", kChildPrefix + name};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    // Extra entries replace inherited ones of the same name.
    auto name_of = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> env_text;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const bool overridden = std::any_of(extra_env.begin(), extra_env.end(), [&](const auto& x) {
            return name_of(x) == name_of(entry);
        });
        if (!overridden) {
            env_text.push_back(entry);
        }
    }
    env_text.insert(env_text.end(), extra_env.begin(), extra_env.end());

    std::vector<char*> argv_ptrs;
    for (auto& a : argv_text)
        argv_ptrs.push_back(a.data());
    argv_ptrs.push_back(nullptr);
    std::vector<char*> env_ptrs;
    for (auto& e : env_text)
        env_ptrs.push_back(e.data());
    env_ptrs.push_back(nullptr);

    // A memory file rather than a pipe: nothing has to drain it while the
    // child runs, and the child's own children (ffmpeg) may keep it open.
    const int stderr_fd = ::memfd_create("child-stderr", MFD_CLOEXEC);
    if (stderr_fd < 0) {
        throw std::runtime_error("memfd_create failed");
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(stderr_fd);
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        ::dup2(stderr_fd, STDERR_FILENO);
        ::execve("/proc/self/exe", argv_ptrs.data(), env_ptrs.data());
        ::_exit(127);
    }
    return ChildProcess(pid, name, stderr_fd);
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      reaped_(other.reaped_),
      name_(std::move(other.name_)),
      stderr_fd_(std::exchange(other.stderr_fd_, -1)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        kill_and_reap();
        pid_ = std::exchange(other.pid_, -1);
        reaped_ = other.reaped_;
        name_ = std::move(other.name_);
        stderr_fd_ = std::exchange(other.stderr_fd_, -1);
    }
    return *this;
}

ChildProcess::~ChildProcess() {
    kill_and_reap();
}

void ChildProcess::kill_and_reap() {
    if (pid_ > 0 && !reaped_) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        reaped_ = true;
    }
    check_stderr();
}

std::string ChildProcess::stderr_text() const {
    std::string text;
    if (stderr_fd_ < 0) {
        return text;
    }
    char buffer[65536];
    for (off_t offset = 0;;) {
        const ssize_t got = ::pread(stderr_fd_, buffer, sizeof buffer, offset);
        if (got <= 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(got));
        offset += got;
    }
    return text;
}

void ChildProcess::check_stderr() {
    if (stderr_fd_ < 0) {
        return;
    }
    const std::string text = stderr_text();
    ::close(std::exchange(stderr_fd_, -1));
    if (!text.empty()) {
        const std::string framed = "[child " + name_ + " " + std::to_string(pid_) + " stderr]\n" +
                                   text + (text.back() == '\n' ? "" : "\n") + "[end of child " +
                                   name_ + " stderr]\n";
        // Straight to the descriptor, in as few writes as it takes: the
        // lines stay together, ahead of anything the test prints next.
        for (std::size_t done = 0; done < framed.size();) {
            const ssize_t wrote =
                ::write(STDERR_FILENO, framed.data() + done, framed.size() - done);
            if (wrote <= 0) {
                break;
            }
            done += static_cast<std::size_t>(wrote);
        }
    }
    const std::string report = sanitizer_report_in(text);
    if (!report.empty()) {
        ADD_FAILURE() << "child " << name_ << " (pid " << pid_ << ") reported:\n" << report;
    }
}

int ChildProcess::wait_for(double seconds) {
    if (pid_ <= 0) {
        return -1;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (true) {
        int status = 0;
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            reaped_ = true;
            check_stderr();
            if (WIFEXITED(status))
                return WEXITSTATUS(status);
            if (WIFSIGNALED(status))
                return 128 + WTERMSIG(status);
            return -1;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void ChildProcess::kill(int signal) {
    if (pid_ > 0 && !reaped_) {
        ::kill(pid_, signal);
    }
}

}  // namespace pet::testing
