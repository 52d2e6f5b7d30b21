#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <X11/Xlib.h>

#include "pet/platform/compositor_presence.h"
#include "tests/support/poll_until.h"
#include "tests/support/xvfb_display.h"

namespace pet::platform {
namespace {

// Polls until `done` or the bound; a compositor registers its selection
// some time after it was started.
template <typename Done>
bool wait_until(Done done, double seconds = 60.0) {
    return pet::testing::poll_until(done, seconds);
}

TEST(CompositorPresence, FollowsTheOwnerOfTheManagerSelection) {
    testing::XvfbDisplay x;
    ASSERT_TRUE(x.ok()) << "Xvfb did not start";
    Display* display = XOpenDisplay(x.name().c_str());
    ASSERT_NE(display, nullptr);

    const CompositorCheck before = check_compositor(display, 0);
    EXPECT_EQ(before.presence, CompositorPresence::Missing);
    EXPECT_EQ(before.selection, "_NET_WM_CM_S0");

    ASSERT_TRUE(x.start_client({"xcompmgr"}));
    EXPECT_TRUE(wait_until(
        [&] { return check_compositor(display, 0).presence == CompositorPresence::Present; }));

    x.stop_clients();
    EXPECT_TRUE(wait_until(
        [&] { return check_compositor(display, 0).presence == CompositorPresence::Missing; }));
    XCloseDisplay(display);
}

TEST(CompositorPresence, NotApplicableWithoutAnX11Display) {
    // The tests run on the offscreen platform.
    EXPECT_EQ(check_compositor().presence, CompositorPresence::NotApplicable);
}

}  // namespace
}  // namespace pet::platform
