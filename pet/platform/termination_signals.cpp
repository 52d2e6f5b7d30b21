#include "pet/platform/termination_signals.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace pet::platform {
namespace {

int g_write_fd = -1;

// Only async-signal-safe calls here; a full pipe just drops the byte, the
// reader already has one waiting.
void on_signal(int signal_number) {
    const int saved_errno = errno;
    const char byte = static_cast<char>(signal_number);
    [[maybe_unused]] const auto written = ::write(g_write_fd, &byte, 1);
    errno = saved_errno;
}

int install() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        return -1;
    }
    g_write_fd = fds[1];
    struct sigaction action = {};
    action.sa_handler = &on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        ::sigaction(signal_number, &action, nullptr);
    }
    return fds[0];
}

}  // namespace

int termination_signal_fd() {
    static const int read_fd = install();
    return read_fd;
}

}  // namespace pet::platform
