#include "tests/support/xvfb_display.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>

extern char** environ;

namespace pet::testing {

namespace {

pid_t spawn(const std::vector<std::string>& argv, const std::string& display, int keep_fd) {
    // Everything the child needs is built before the fork: the test process
    // has threads, and allocating after a fork may deadlock.
    std::vector<std::string> env_text;
    for (char** entry = environ; *entry; ++entry) {
        if (std::strncmp(*entry, "DISPLAY=", 8) != 0) {
            env_text.emplace_back(*entry);
        }
    }
    if (!display.empty()) {
        env_text.push_back("DISPLAY=" + display);
    }
    std::vector<char*> env;
    for (auto& entry : env_text) {
        env.push_back(entry.data());
    }
    env.push_back(nullptr);
    std::vector<char*> args;
    for (const auto& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    const bool verbose = ::getenv("PET_TEST_X_VERBOSE") != nullptr;

    const pid_t pid = ::fork();
    if (pid != 0) {
        return pid;
    }
    // Child: its own process group, so nothing it starts outlives the kill.
    ::setpgid(0, 0);
    const int devnull = ::open("/dev/null", O_RDWR);
    if (devnull >= 0) {
        ::dup2(devnull, 0);
        ::dup2(devnull, 1);
        if (!verbose) {
            ::dup2(devnull, 2);
        }
    }
    for (int fd = 3; fd < 1024; ++fd) {
        if (fd != keep_fd) {
            ::close(fd);
        }
    }
    ::execvpe(args[0], args.data(), env.data());
    ::_exit(127);
}

void kill_and_reap(pid_t pid) {
    if (pid <= 0) {
        return;
    }
    ::kill(-pid, SIGTERM);
    ::kill(pid, SIGTERM);
    // A server flushing on a loaded machine may take a while; then it is
    // killed outright.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

}  // namespace

XvfbDisplay::XvfbDisplay(double seconds) {
    int fds[2];
    if (::pipe(fds) != 0) {
        return;
    }
    server_ = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1920x1080x24",
                     "-nolisten", "tcp", "-noreset"},
                    "", fds[1]);
    ::close(fds[1]);
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (text.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) {
            break;
        }
        pollfd pfd{fds[0], POLLIN, 0};
        if (::poll(&pfd, 1, static_cast<int>(left)) <= 0) {
            continue;
        }
        char buffer[32];
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n <= 0) {
            break;  // the server died before it named its display
        }
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    const auto newline = text.find('\n');
    if (newline != std::string::npos && newline > 0) {
        name_ = ":" + text.substr(0, newline);
    }
}

XvfbDisplay::~XvfbDisplay() {
    stop_clients();
    kill_and_reap(server_);
}

bool XvfbDisplay::start_client(const std::vector<std::string>& argv) {
    if (!ok()) {
        return false;
    }
    const pid_t pid = spawn(argv, name_, -1);
    if (pid <= 0) {
        return false;
    }
    clients_.push_back(pid);
    return true;
}

void XvfbDisplay::stop_clients() {
    for (pid_t pid : clients_) {
        kill_and_reap(pid);
    }
    clients_.clear();
}

std::vector<std::string> x11_child_env(const XvfbDisplay& display) {
    return {"QT_QPA_PLATFORM=xcb", display.display_env(), "DBUS_SESSION_BUS_ADDRESS=disabled:"};
}

bool XvfbDisplay::start_compositor(double seconds) {
    if (!ok() || !start_client({"xcompmgr"})) {
        return false;
    }
    Display* x = XOpenDisplay(name_.c_str());
    if (!x) {
        return false;
    }
    const std::string selection_name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(x));
    const Atom selection = XInternAtom(x, selection_name.c_str(), False);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    bool owned = false;
    while (!(owned = XGetSelectionOwner(x, selection) != None) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    XCloseDisplay(x);
    return owned;
}

}  // namespace pet::testing
