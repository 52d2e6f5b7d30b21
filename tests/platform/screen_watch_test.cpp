// The foreground window and idle time on X11 against an Xvfb of the test's
// own, the test playing the window manager (it sets the EWMH properties a
// window manager would set) on a connection of its own.
#include <QGuiApplication>
#include <QProcess>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pet/platform/screen_watch_platform.h"
#include "tests/support/child_application.h"
#include "tests/support/child_process.h"
#include "tests/support/process_events_until.h"
#include "tests/support/xvfb_display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace pet::platform {
namespace {

void set_cardinals(Display* display, Window window, const char* name, Atom type,
                   const std::vector<long>& items) {
    XChangeProperty(display, window, XInternAtom(display, name, False), type, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(items.data()), int(items.size()));
}

PET_TEST_CHILD(screen_watch_x11) {
    pet::testing::ChildApplication<QGuiApplication> app("screen_watch_x11");
    ScreenWatchPlatform& platform = screen_watch_platform();
    CHILD_CHECK(platform.proactive_screen_supported());
    CHILD_CHECK(!platform.foreground_window());  // no active window at all

    // The window belongs to another process: a sleeper whose pid it names.
    QProcess owner;
    owner.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    CHILD_CHECK(owner.waitForStarted(30000));

    Display* display = XOpenDisplay(nullptr);
    CHILD_CHECK(display);
    const Window root = DefaultRootWindow(display);
    const Window window = XCreateSimpleWindow(display, root, 100, 50, 400, 300, 0, 0, 0);
    set_cardinals(display, window, "_NET_WM_PID", XA_CARDINAL, {long(owner.processId())});
    const std::string title = "  笔记 — editor ";
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False),
                    XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()), int(title.size()));
    set_cardinals(display, window, "_NET_FRAME_EXTENTS", XA_CARDINAL, {4, 4, 20, 4});
    set_cardinals(display, root, "_NET_ACTIVE_WINDOW", XA_WINDOW, {long(window)});
    XSync(display, False);
    // Not mapped yet: no record.
    CHILD_CHECK(!platform.foreground_window());

    XMapWindow(display, window);
    XSync(display, False);
    CHILD_CHECK(pet::testing::process_events_until(
        [&] { return platform.foreground_window().has_value(); }, 60000));
    const ForegroundWindow record = *platform.foreground_window();
    CHILD_CHECK(record.window == window);
    CHILD_CHECK(record.pid == std::uint32_t(owner.processId()));
    CHILD_CHECK(record.process == "sleep");
    CHILD_CHECK(record.title == "笔记 — editor");
    CHILD_CHECK(record.rect.x == 96 && record.rect.y == 30);
    CHILD_CHECK(record.rect.width == 408 && record.rect.height == 324);

    // On another desktop, or hidden: no record; on every desktop it counts.
    set_cardinals(display, root, "_NET_CURRENT_DESKTOP", XA_CARDINAL, {0});
    set_cardinals(display, window, "_NET_WM_DESKTOP", XA_CARDINAL, {1});
    XSync(display, False);
    CHILD_CHECK(!platform.foreground_window());
    set_cardinals(display, window, "_NET_WM_DESKTOP", XA_CARDINAL, {0xFFFFFFFFL});
    XSync(display, False);
    CHILD_CHECK(platform.foreground_window().has_value());
    set_cardinals(display, window, "_NET_WM_STATE", XA_ATOM,
                  {long(XInternAtom(display, "_NET_WM_STATE_HIDDEN", False))});
    XSync(display, False);
    CHILD_CHECK(!platform.foreground_window());
    XDeleteProperty(display, window, XInternAtom(display, "_NET_WM_STATE", False));
    XUnmapWindow(display, window);
    XSync(display, False);
    CHILD_CHECK(pet::testing::process_events_until(
        [&] { return !platform.foreground_window().has_value(); }, 60000));

    // A window whose process is unknown and which has only the old title.
    const Window plain = XCreateSimpleWindow(display, root, 0, 0, 50, 40, 0, 0, 0);
    XStoreName(display, plain, "xterm");
    XMapWindow(display, plain);
    set_cardinals(display, root, "_NET_ACTIVE_WINDOW", XA_WINDOW, {long(plain)});
    XSync(display, False);
    CHILD_CHECK(pet::testing::process_events_until(
        [&] { return platform.foreground_window().has_value(); }, 60000));
    CHILD_CHECK(platform.foreground_window()->title == "xterm");
    CHILD_CHECK(platform.foreground_window()->pid == 0);
    CHILD_CHECK(platform.foreground_window()->process.empty());

    // The active window destroyed before the root was updated: no record,
    // and no fatal X error.
    XDestroyWindow(display, plain);
    XSync(display, False);
    CHILD_CHECK(!platform.foreground_window());

    // Idle time grows without input and drops after a pointer motion.
    CHILD_CHECK(
        pet::testing::process_events_until([&] { return platform.idle_seconds() >= 1.0; }, 60000));
    const double before = platform.idle_seconds();
    XTestFakeMotionEvent(display, -1, 300, 200, CurrentTime);
    XSync(display, False);
    CHILD_CHECK(pet::testing::process_events_until([&] { return platform.idle_seconds() < before; },
                                                   60000));

    XCloseDisplay(display);
    owner.kill();
    owner.waitForFinished(30000);
    return 0;
}

TEST(ScreenWatchTest, X11GivesTheActiveWindowsProcessTitleFrameAndIdleTime) {
    pet::testing::XvfbDisplay xvfb;
    ASSERT_TRUE(xvfb.ok()) << "Xvfb did not start";
    auto child =
        testing::ChildProcess::start("screen_watch_x11", {}, pet::testing::x11_child_env(xvfb));
    EXPECT_EQ(child.wait_for(180.0), 0) << child.stderr_text();
}

TEST(ScreenWatchTest, WithoutX11ItIsUnsupportedAndSeesNothing) {
    // The test main runs on the offscreen platform.
    ScreenWatchPlatform& platform = screen_watch_platform();
    EXPECT_FALSE(platform.proactive_screen_supported());
    EXPECT_FALSE(platform.foreground_window());
    EXPECT_EQ(platform.idle_seconds(), 0.0);
}

}  // namespace
}  // namespace pet::platform
