#include "pet/platform/native_window_x11.h"

#include <QWindow>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <array>
#include <cstdlib>
#include <utility>

#include "pet/platform/x11_display.h"
#include "pet/platform/x11_probes.h"

namespace pet::platform {

namespace {

// EWMH _NET_WM_STATE actions.
constexpr long NET_WM_STATE_REMOVE = 0;
constexpr long NET_WM_STATE_ADD = 1;
// Source indication of a pager or taskbar-like client: window managers honour
// it where they would ignore an ordinary application's request.
constexpr long SOURCE_PAGER = 2;

// Win32 modifier bits of a binding.
constexpr std::uint32_t MOD_ALT = 1;
constexpr std::uint32_t MOD_CONTROL = 2;
constexpr std::uint32_t MOD_SHIFT = 4;
constexpr std::uint32_t MOD_WIN = 8;

// Win32 virtual-key codes that are not letters, digits, numpad digits or
// function keys, with their X11 keysyms.
constexpr std::array<std::pair<std::uint32_t, unsigned long>, 25> NAMED_KEYSYMS = {{
    {32, XK_space},        {9, XK_Tab},        {13, XK_Return},       {27, XK_Escape},
    {8, XK_BackSpace},     {45, XK_Insert},    {46, XK_Delete},       {36, XK_Home},
    {35, XK_End},          {33, XK_Prior},     {34, XK_Next},         {37, XK_Left},
    {38, XK_Up},           {39, XK_Right},     {40, XK_Down},         {44, XK_Print},
    {19, XK_Pause},        {20, XK_Caps_Lock}, {144, XK_Num_Lock},    {145, XK_Scroll_Lock},
    {106, XK_KP_Multiply}, {107, XK_KP_Add},   {109, XK_KP_Subtract}, {110, XK_KP_Decimal},
    {111, XK_KP_Divide},
}};

// A grab matches the modifier state exactly: without these variants Caps
// Lock or Num Lock being on would silently disable the hotkey.
constexpr std::array<unsigned, 4> LOCK_VARIANTS = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};

}  // namespace

NativeWindowApi* desktop_native_window_api() {
    if (!toolkit_x11_display()) {
        return nullptr;
    }
    static X11NativeWindowApi api;
    return &api;
}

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
    return {foreground_is_fullscreen(), "_NET_WM_STATE_FULLSCREEN"};
}

UserBusyState X11NativeWindowApi::user_busy_state() {
    return {};
}

CursorState X11NativeWindowApi::cursor_state() {
    return platform::cursor_state();
}

std::optional<Qt::MouseButtons> X11NativeWindowApi::pointer_buttons() {
    return real_pointer_buttons();
}

namespace {

void ungrab_key(xcb_connection_t* connection, xcb_keycode_t keycode, xcb_window_t root,
                unsigned mask) {
    xcb_ungrab_key(connection, keycode, root, static_cast<std::uint16_t>(mask));
}

// The server orders requests per client only: a flushed ungrab may still be
// pending when another program asks for the same combination. A round trip
// returns once everything sent before it was processed.
void await_processing(xcb_connection_t* connection) {
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

}  // namespace

unsigned long keysym_of_virtual_key(std::uint32_t virtual_key) {
    if (virtual_key >= 'A' && virtual_key <= 'Z') {
        return XK_a + (virtual_key - 'A');
    }
    if (virtual_key >= '0' && virtual_key <= '9') {
        return XK_0 + (virtual_key - '0');
    }
    if (virtual_key >= 96 && virtual_key <= 105) {
        return XK_KP_0 + (virtual_key - 96);
    }
    if (virtual_key >= 112 && virtual_key <= 135) {
        return XK_F1 + (virtual_key - 112);
    }
    for (const auto& [code, keysym] : NAMED_KEYSYMS) {
        if (code == virtual_key) {
            return keysym;
        }
    }
    return 0;
}

unsigned x11_modifiers_of(std::uint32_t win32_modifiers) {
    unsigned mask = 0;
    if (win32_modifiers & MOD_ALT) {
        mask |= Mod1Mask;
    }
    if (win32_modifiers & MOD_CONTROL) {
        mask |= ControlMask;
    }
    if (win32_modifiers & MOD_SHIFT) {
        mask |= ShiftMask;
    }
    if (win32_modifiers & MOD_WIN) {
        mask |= Mod4Mask;
    }
    return mask;
}

bool X11NativeWindowApi::register_hotkey(int hotkey_id, std::uint32_t modifiers,
                                         std::uint32_t key) {
    Display* display = toolkit_x11_display();
    xcb_connection_t* connection = toolkit_xcb_connection();
    const unsigned long keysym = keysym_of_virtual_key(key);
    if (!display || !connection || keysym == 0 || grabs_.contains(hotkey_id)) {
        return false;
    }
    const auto keycode = static_cast<xcb_keycode_t>(XKeysymToKeycode(display, keysym));
    if (keycode == 0) {
        return false;
    }
    const xcb_window_t root = DefaultRootWindow(display);
    const unsigned mask = x11_modifiers_of(modifiers);
    // Checked one by one: the grab table is exclusive across clients, and a
    // combination another program holds answers BadAccess.
    size_t granted = 0;
    for (unsigned lock : LOCK_VARIANTS) {
        const xcb_void_cookie_t cookie =
            xcb_grab_key_checked(connection, 1, root, static_cast<std::uint16_t>(mask | lock),
                                 keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        if (xcb_generic_error_t* error = xcb_request_check(connection, cookie)) {
            std::free(error);
            break;
        }
        ++granted;
    }
    if (granted < LOCK_VARIANTS.size()) {
        for (size_t i = 0; i < granted; ++i) {
            ungrab_key(connection, keycode, root, mask | LOCK_VARIANTS[i]);
        }
        await_processing(connection);
        return false;
    }
    grabs_[hotkey_id] = {keycode, mask};
    return true;
}

int X11NativeWindowApi::hotkey_id_of(unsigned keycode, unsigned state) const {
    const unsigned relevant = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;
    for (const auto& [id, grab] : grabs_) {
        if (grab.keycode == keycode && grab.modifiers == (state & relevant)) {
            return id;
        }
    }
    return -1;
}

bool X11NativeWindowApi::unregister_hotkey(int hotkey_id) {
    const auto it = grabs_.find(hotkey_id);
    if (it == grabs_.end()) {
        return false;
    }
    const Grab grab = it->second;
    grabs_.erase(it);
    Display* display = toolkit_x11_display();
    xcb_connection_t* connection = toolkit_xcb_connection();
    if (!display || !connection) {
        return false;
    }
    const xcb_window_t root = DefaultRootWindow(display);
    for (unsigned lock : LOCK_VARIANTS) {
        ungrab_key(connection, static_cast<xcb_keycode_t>(grab.keycode), root,
                   grab.modifiers | lock);
    }
    await_processing(connection);
    return true;
}

}  // namespace pet::platform
