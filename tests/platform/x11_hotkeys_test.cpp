// System-wide hotkeys as key grabs on a private Xvfb, with a second X client
// standing in for another program that holds a combination.
#include <gtest/gtest.h>

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

#include "pet/platform/native_window_x11.h"
#include "tests/support/child_application.h"
#include "tests/support/child_process.h"
#include "tests/support/xvfb_display.h"

namespace pet::platform {
namespace {

constexpr std::uint32_t MOD_ALT = 1;
constexpr std::uint32_t MOD_CONTROL = 2;

int fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    return 1;
}

// Another program on the same display: its own XCB connection, and an Xlib
// one only to look keycodes up.
struct OtherClient {
    Display* display = XOpenDisplay(nullptr);
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    ~OtherClient() {
        xcb_disconnect(connection);
        if (display) {
            XCloseDisplay(display);
        }
    }
    bool ok() const { return display && !xcb_connection_has_error(connection); }
    unsigned keycode(unsigned long keysym) const { return XKeysymToKeycode(display, keysym); }
    xcb_window_t root() const {
        return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    }
    // True when the server granted the grab.
    bool grab(unsigned long keysym, unsigned mask) {
        const xcb_void_cookie_t cookie = xcb_grab_key_checked(
            connection, 1, root(), static_cast<std::uint16_t>(mask),
            static_cast<xcb_keycode_t>(keycode(keysym)), XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        if (xcb_generic_error_t* error = xcb_request_check(connection, cookie)) {
            std::free(error);
            return false;
        }
        return true;
    }
    void ungrab(unsigned long keysym, unsigned mask) {
        const xcb_void_cookie_t cookie =
            xcb_ungrab_key_checked(connection, static_cast<xcb_keycode_t>(keycode(keysym)), root(),
                                   static_cast<std::uint16_t>(mask));
        std::free(xcb_request_check(connection, cookie));
    }
};

PET_TEST_CHILD(x11_hotkeys) {
    pet::testing::ChildApplication<QGuiApplication> app("x11_hotkeys");
    X11NativeWindowApi api;
    OtherClient other;
    if (!other.ok()) {
        return fail("no display");
    }
    const unsigned ctrl_alt = ControlMask | Mod1Mask;

    if (!api.register_hotkey(42448, MOD_CONTROL | MOD_ALT, 'P')) {
        return fail("a free combination was refused");
    }
    if (api.register_hotkey(42448, MOD_CONTROL | MOD_ALT, 'O')) {
        return fail("an id was registered twice");
    }
    // Held by us, also with Caps Lock or Num Lock on.
    if (other.grab(XK_p, ctrl_alt) || other.grab(XK_p, ctrl_alt | LockMask) ||
        other.grab(XK_p, ctrl_alt | Mod2Mask)) {
        return fail("another client could take a registered combination");
    }
    if (api.hotkey_id_of(other.keycode(XK_p), ctrl_alt | LockMask) != 42448 ||
        api.hotkey_id_of(other.keycode(XK_p), ControlMask) != -1) {
        return fail("key presses are not mapped back to their hotkey");
    }

    // Held by the other program (only with Num Lock on, say): refused, and
    // none of the variants granted before the refusal stays behind.
    if (!other.grab(XK_q, ctrl_alt | Mod2Mask)) {
        return fail("the other client could not grab");
    }
    if (api.register_hotkey(42449, MOD_CONTROL | MOD_ALT, 'Q')) {
        return fail("a combination held by another client was granted");
    }
    if (!other.grab(XK_q, ctrl_alt)) {
        return fail("a refused registration left a grab behind");
    }
    other.ungrab(XK_q, ctrl_alt);
    other.ungrab(XK_q, ctrl_alt | Mod2Mask);
    if (!api.register_hotkey(42449, MOD_CONTROL | MOD_ALT, 'Q')) {
        return fail("a released combination was refused");
    }

    if (!api.unregister_hotkey(42448) || api.unregister_hotkey(42448) ||
        api.unregister_hotkey(999)) {
        return fail("unregistering answered wrongly");
    }
    if (!other.grab(XK_p, ctrl_alt)) {
        return fail("an unregistered combination stayed grabbed");
    }
    if (api.register_hotkey(1, MOD_CONTROL, 0xFF)) {
        return fail("a key without an X11 counterpart was registered");
    }
    return 0;
}

TEST(X11Hotkeys, GrabsAreExclusiveAcrossClientsAndReleasedCleanly) {
    testing::XvfbDisplay x;
    ASSERT_TRUE(x.ok()) << "Xvfb did not start";
    auto child = testing::ChildProcess::start("x11_hotkeys", {}, x11_child_env(x));
    EXPECT_EQ(child.wait_for(100.0), 0) << child.stderr_text();
}

TEST(X11Hotkeys, VirtualKeysAndModifiersMapToX11) {
    EXPECT_EQ(keysym_of_virtual_key('A'), static_cast<unsigned long>(XK_a));
    EXPECT_EQ(keysym_of_virtual_key('7'), static_cast<unsigned long>(XK_7));
    EXPECT_EQ(keysym_of_virtual_key(96 + 3), static_cast<unsigned long>(XK_KP_3));
    EXPECT_EQ(keysym_of_virtual_key(112 + 11), static_cast<unsigned long>(XK_F12));
    EXPECT_EQ(keysym_of_virtual_key(135), static_cast<unsigned long>(XK_F24));
    EXPECT_EQ(keysym_of_virtual_key(33), static_cast<unsigned long>(XK_Prior));
    EXPECT_EQ(keysym_of_virtual_key(107), static_cast<unsigned long>(XK_KP_Add));
    EXPECT_EQ(keysym_of_virtual_key(0xFF), 0u);
    // The no-repeat bit has no X11 meaning.
    EXPECT_EQ(x11_modifiers_of(1 | 2 | 4 | 8 | 16384),
              static_cast<unsigned>(Mod1Mask | ControlMask | ShiftMask | Mod4Mask));
    // Offscreen: no display, nothing registered.
    X11NativeWindowApi api;
    EXPECT_FALSE(api.register_hotkey(1, MOD_CONTROL, 'A'));
}

}  // namespace
}  // namespace pet::platform
