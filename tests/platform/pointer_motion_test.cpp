// Pointer motion is seen without asking for the position: a child on its
// own Xvfb moves the pointer through XTEST, as a user's mouse does, and the
// watch says so once, also while another program holds the pointer grabbed;
// a pointer at rest says nothing.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QThread>

#include <poll.h>

#include <cstring>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>

#include "pet/platform/pointer_motion.h"
#include "tests/support/child_application.h"
#include "tests/support/child_process.h"
#include "tests/support/xvfb_display.h"

namespace pet::platform {
namespace {

// The server sends the event when it has handled the motion; the watch's
// connection may read it a moment later.
bool moved_within(PointerMotionWatch& watch, int milliseconds) {
    const QDeadlineTimer deadline(milliseconds);
    do {
        if (watch.moved()) {
            return true;
        }
        QThread::msleep(5);
    } while (!deadline.hasExpired());
    return false;
}

// What a sleeping event loop waits on: the descriptor wakes it on motion.
bool readable_within(int descriptor, int milliseconds) {
    pollfd watched{descriptor, POLLIN, 0};
    return ::poll(&watched, 1, milliseconds) > 0;
}

PET_TEST_CHILD(pointer_motion_watch) {
    pet::testing::ChildApplication<QGuiApplication> app;
    const std::unique_ptr<PointerMotionWatch> watch = watch_pointer_motion();
    CHILD_CHECK(watch);
    CHILD_CHECK(watch->moved());  // nothing is known before the first look
    CHILD_CHECK(!moved_within(*watch, 300));
    CHILD_CHECK(!readable_within(watch->descriptor(), 0));

    Display* mouse = XOpenDisplay(nullptr);
    CHILD_CHECK(mouse);
    for (const int x : {100, 400}) {
        XTestFakeMotionEvent(mouse, 0, x, 200, CurrentTime);
        XSync(mouse, False);
        CHILD_CHECK(readable_within(watch->descriptor(), 10000));
        CHILD_CHECK(moved_within(*watch, 10000));
        // Seen once: at rest again until the next motion.
        CHILD_CHECK(!moved_within(*watch, 200));
    }

    // Another program's drag holds the pointer grabbed from the press to the
    // drop, the device that moves it included: motion is still seen.
    Display* dragger = XOpenDisplay(nullptr);
    CHILD_CHECK(dragger);
    int major = 2;
    int minor = 2;
    CHILD_CHECK(XIQueryVersion(dragger, &major, &minor) == Success);
    int devices = 0;
    XIDeviceInfo* info = XIQueryDevice(dragger, XIAllDevices, &devices);
    int xtest_pointer = -1;
    for (int i = 0; i < devices; ++i) {
        if (info[i].use == XISlavePointer && std::strstr(info[i].name, "XTEST")) {
            xtest_pointer = info[i].deviceid;
        }
    }
    XIFreeDeviceInfo(info);
    CHILD_CHECK(xtest_pointer >= 0);
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_Motion);
    XIEventMask mask{xtest_pointer, static_cast<int>(sizeof bits), bits};
    CHILD_CHECK(XIGrabDevice(dragger, xtest_pointer, DefaultRootWindow(dragger), CurrentTime, None,
                             XIGrabModeAsync, XIGrabModeAsync, False, &mask) == GrabSuccess);
    XSync(dragger, False);
    for (const int x : {150, 350}) {
        XTestFakeMotionEvent(mouse, 0, x, 250, CurrentTime);
        XSync(mouse, False);
        CHILD_CHECK(moved_within(*watch, 10000));
    }
    XCloseDisplay(dragger);
    XCloseDisplay(mouse);
    return 0;
}

TEST(PointerMotion, OffscreenHasNoWatch) {
    EXPECT_EQ(watch_pointer_motion(), nullptr);
}

TEST(PointerMotion, X11SeesEachMotionOnceAndARestingPointerNever) {
    pet::testing::XvfbDisplay display;
    ASSERT_TRUE(display.ok());
    auto child = testing::ChildProcess::start("pointer_motion_watch", {},
                                              pet::testing::x11_child_env(display));
    EXPECT_EQ(child.wait_for(60.0), 0) << child.stderr_text();
}

}  // namespace
}  // namespace pet::platform
