// The window writers on a private Xvfb, read back by a second X client.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWindow>

#include <chrono>
#include <cstdio>
#include <thread>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "pet/platform/native_window_x11.h"
#include "tests/support/child_application.h"
#include "tests/support/child_process.h"
#include "tests/support/process_events_until.h"
#include "tests/support/xvfb_display.h"

namespace pet::platform {
namespace {

int fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    return 1;
}

// Generous: a loaded two-core machine under a sanitizer.
template <typename Done>
bool wait_until(Done done) {
    return pet::testing::process_events_until(done, 60000);
}

// The topmost child of the root window, as another client sees it.
Window top_of_stack(Display* display) {
    Window root_return = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    Window top = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root_return, &parent, &children, &count) &&
        count > 0) {
        top = children[count - 1];
    }
    if (children) {
        XFree(children);
    }
    return top;
}

PET_TEST_CHILD(x11_window_writers) {
    pet::testing::ChildApplication<QGuiApplication> app("x11_window_writers");
    Display* other = XOpenDisplay(nullptr);
    if (!other) {
        return fail("no display");
    }
    X11NativeWindowApi api;
    QWindow window;
    window.setGeometry(100, 100, 300, 200);
    window.show();
    if (!wait_until([&] { return window.isExposed(); })) {
        return fail("window never exposed");
    }
    const auto id = static_cast<Window>(window.winId());

    // Another program's window covers ours.
    const Window cover =
        XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 800, 600, 0, 0, 0);
    XMapRaised(other, cover);
    XSync(other, False);
    if (top_of_stack(other) != cover) {
        return fail("the cover is not on top");
    }
    if (!api.set_topmost(window, true)) {
        return fail("set_topmost failed");
    }
    if (!wait_until([&] { return top_of_stack(other) == id; })) {
        return fail("the window was not re-inserted on top");
    }

    if (!api.set_no_activate(window) || api.set_no_activate(window)) {
        return fail("no-activate wrote wrongly");
    }
    const bool hint_written = wait_until([&] {
        XWMHints* hints = XGetWMHints(other, id);
        const bool refuses = hints && (hints->flags & InputHint) && !hints->input;
        if (hints) {
            XFree(hints);
        }
        return refuses;
    });
    if (!hint_written) {
        return fail("the input hint still asks for the focus");
    }
    if (static_cast<Window>(window.winId()) != id) {
        return fail("writing no-activate recreated the native window");
    }
    XCloseDisplay(other);
    return 0;
}

TEST(X11WindowWriters, TopmostRaisesOverAnotherClientAndNoActivateRefusesFocus) {
    testing::XvfbDisplay x;
    ASSERT_TRUE(x.ok()) << "Xvfb did not start";
    auto child = testing::ChildProcess::start("x11_window_writers", {}, x11_child_env(x));
    EXPECT_EQ(child.wait_for(100.0), 0) << child.stderr_text();
}

}  // namespace
}  // namespace pet::platform
