// The X11 backend of the native window layer. Click-through and no-activate
// go through the toolkit's window flags, which it executes in place on the
// existing native window (an input shape, the input hint); the stay-on-top
// re-insertion is an EWMH state request plus a raise. Under another
// platform plugin the writers that need the server answer false.
#pragma once

#include <map>

#include "pet/platform/native_window_api.h"

namespace pet::platform {

class X11NativeWindowApi : public NativeWindowApi {
  public:
    NativeWindowId native_id(const QWindow& window) const override;
    bool click_through(const QWindow& window) const override;
    bool set_click_through(QWindow& window, bool enabled) override;
    bool set_no_activate(QWindow& window) override;
    bool set_topmost(QWindow& window, bool on) override;
    // X11 has no such mark: window managers judge fullscreen by the EWMH
    // state a window asks for, which the pet windows never ask for.
    bool set_non_rude(QWindow& window) override;
    // The EWMH fullscreen state of the active window.
    FullscreenProbe foreground_fullscreen() override;
    UserBusyState user_busy_state() override;
    CursorState cursor_state() override;
    std::optional<Qt::MouseButtons> pointer_buttons() override;
    // `modifiers` are the Win32 MOD_* bits of a binding and `key` its
    // virtual-key code, mapped to a key grab on the root window. False when
    // the key has no X11 counterpart, the id is already held, or another
    // client grabs the combination.
    bool register_hotkey(int hotkey_id, std::uint32_t modifiers, std::uint32_t key) override;
    bool unregister_hotkey(int hotkey_id) override;
    // The registered hotkey a key press on the root window stands for, or
    // -1; lock modifiers in `state` are ignored.
    int hotkey_id_of(unsigned keycode, unsigned state) const;

  private:
    struct Grab {
        unsigned keycode = 0;
        unsigned modifiers = 0;
    };
    std::map<int, Grab> grabs_;
};

// The X11 keysym of a Win32 virtual-key code, or 0 when there is none.
unsigned long keysym_of_virtual_key(std::uint32_t virtual_key);
// X11 modifier mask of Win32 MOD_* bits (the no-repeat bit ignored).
unsigned x11_modifiers_of(std::uint32_t win32_modifiers);

}  // namespace pet::platform
