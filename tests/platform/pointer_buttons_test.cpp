// The real button state is asked of the X server: a child on its own Xvfb
// presses the button through XTEST, which Qt never sees as an event.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QThread>

#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cstdio>
#include <string>

#include "pet/platform/x11_probes.h"
#include "tests/support/child_application.h"
#include "tests/support/child_process.h"

namespace pet::platform {
namespace {

PET_TEST_CHILD(real_pointer_buttons) {
    pet::testing::ChildApplication<QGuiApplication> app;
    Display* display = XOpenDisplay(nullptr);
    CHILD_CHECK(display);
    const auto idle = real_pointer_buttons();
    CHILD_CHECK(idle && *idle == Qt::NoButton);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XSync(display, False);
    const auto held = real_pointer_buttons();
    // Qt received no press: only the server knows the button is down.
    CHILD_CHECK(held && *held == Qt::LeftButton && QGuiApplication::mouseButtons() == Qt::NoButton);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
    const auto released = real_pointer_buttons();
    XCloseDisplay(display);
    CHILD_CHECK(released && *released == Qt::NoButton);
    return 0;
}

TEST(RealPointerButtons, OffscreenHasNoAnswer) {
    EXPECT_FALSE(real_pointer_buttons().has_value());
}

TEST(RealPointerButtons, X11ReportsTheServersButtonMask) {
    const int number = 200 + static_cast<int>(::getpid() % 500);
    const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(number);
    if (QFileInfo::exists(socket)) {
        GTEST_SKIP() << "display :" << number << " is taken";
    }
    QProcess xvfb;
    xvfb.start(
        QStringLiteral("Xvfb"),
        {QStringLiteral(":%1").arg(number), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
         QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("640x480x24")});
    ASSERT_TRUE(xvfb.waitForStarted(10000));
    const QDeadlineTimer deadline(20000);
    while (!QFileInfo::exists(socket) && !deadline.hasExpired()) {
        QThread::msleep(20);
    }
    ASSERT_TRUE(QFileInfo::exists(socket));
    auto child = testing::ChildProcess::start(
        "real_pointer_buttons", {}, {"QT_QPA_PLATFORM=xcb", "DISPLAY=:" + std::to_string(number)});
    EXPECT_EQ(child.wait_for(60.0), 0) << child.stderr_text();
    xvfb.terminate();
    xvfb.waitForFinished(10000);
}

}  // namespace
}  // namespace pet::platform
