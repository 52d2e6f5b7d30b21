#include "pet/platform/native_window_x11.h"

#include <QWindow>

#include <X11/Xlib.h>

#include "pet/platform/x11_display.h"

namespace pet::platform {

namespace {

// EWMH _NET_WM_STATE actions.
constexpr long NET_WM_STATE_REMOVE = 0;
constexpr long NET_WM_STATE_ADD = 1;
// Source indication of a pager or taskbar-like client: window managers honour
// it where they would ignore an ordinary application's request.
constexpr long SOURCE_PAGER = 2;

}  // namespace

NativeWindowId X11NativeWindowApi::native_id(const QWindow& window) const {
    // winId() would create a native window that does not exist yet.
    return window.handle() ? static_cast<NativeWindowId>(window.winId()) : 0;
}

bool X11NativeWindowApi::click_through(const QWindow& window) const {
    return window.flags().testFlag(Qt::WindowTransparentForInput);
}

bool X11NativeWindowApi::set_click_through(QWindow& window, bool enabled) {
    if (click_through(window) == enabled) {
        return false;
    }
    window.setFlag(Qt::WindowTransparentForInput, enabled);
    return true;
}

bool X11NativeWindowApi::set_no_activate(QWindow& window) {
    if (window.flags().testFlag(Qt::WindowDoesNotAcceptFocus)) {
        return false;
    }
    window.setFlag(Qt::WindowDoesNotAcceptFocus, true);
    return true;
}

bool X11NativeWindowApi::set_topmost(QWindow& window, bool on) {
    Display* display = toolkit_x11_display();
    if (!display || !window.handle()) {
        return false;
    }
    const auto id = static_cast<Window>(window.winId());
    const Window root = DefaultRootWindow(display);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = id;
    event.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = on ? NET_WM_STATE_ADD : NET_WM_STATE_REMOVE;
    event.xclient.data.l[1] = static_cast<long>(XInternAtom(display, "_NET_WM_STATE_ABOVE", False));
    event.xclient.data.l[3] = SOURCE_PAGER;
    const Status sent =
        XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    if (on) {
        // Without a window manager the state request goes nowhere; a raise
        // still puts the window on top of its siblings.
        XRaiseWindow(display, id);
    }
    XFlush(display);
    return sent != 0;
}

bool X11NativeWindowApi::set_non_rude(QWindow& /*window*/) {
    return false;
}

FullscreenProbe X11NativeWindowApi::foreground_fullscreen() {
    return {false, "非 Windows"};
}

UserBusyState X11NativeWindowApi::user_busy_state() {
    return {};
}

bool X11NativeWindowApi::register_hotkey(int /*hotkey_id*/, std::uint32_t /*modifiers*/,
                                         std::uint32_t /*key*/) {
    return false;
}

bool X11NativeWindowApi::unregister_hotkey(int /*hotkey_id*/) {
    return false;
}

}  // namespace pet::platform
