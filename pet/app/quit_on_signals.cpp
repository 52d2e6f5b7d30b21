#include "pet/app/quit_on_signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <unistd.h>

#include "pet/base/logging.h"
#include "pet/platform/termination_signals.h"

namespace pet::app {
namespace {

// Written and read on the GUI thread only.
bool g_quit_by_signal = false;

}  // namespace

void catch_termination_signals() {
    platform::termination_signal_fd();
}

void quit_on_termination_signals(QCoreApplication& app, int exit_code) {
    const int fd = platform::termination_signal_fd();
    if (fd < 0 || app.findChild<QSocketNotifier*>("pet-termination-signals")) {
        return;
    }
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, &app);
    notifier->setObjectName("pet-termination-signals");
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [fd, &app, exit_code] {
        char bytes[16];
        while (::read(fd, bytes, sizeof bytes) > 0) {
        }
        log::info("收到终止信号，退出");
        g_quit_by_signal = true;
        app.exit(exit_code);
    });
}

bool quit_by_termination_signal() {
    return g_quit_by_signal;
}

}  // namespace pet::app
