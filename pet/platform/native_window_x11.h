// The X11 backend of the native window layer. Click-through and no-activate
// go through the toolkit's window flags, which it executes in place on the
// existing native window (an input shape, the input hint); the stay-on-top
// re-insertion is an EWMH state request plus a raise. Under another
// platform plugin the writers that need the server answer false.
#pragma once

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
    // Answers that nothing is fullscreen, as on every system but Windows.
    FullscreenProbe foreground_fullscreen() override;
    UserBusyState user_busy_state() override;
    bool register_hotkey(int hotkey_id, std::uint32_t modifiers, std::uint32_t key) override;
    bool unregister_hotkey(int hotkey_id) override;
};

}  // namespace pet::platform
