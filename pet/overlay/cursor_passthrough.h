// Click-through of every composite window at once: the user's own switch,
// or the automatic one while the cursor is hidden (a video or a game in
// front), which ends when the cursor shows again or a window is shown or
// takes real input. A held pet is never dropped by a change under it: the
// change waits for the press to end. GUI thread only.
#pragma once

#include <functional>
#include <vector>

#include "pet/platform/native_window_api.h"

namespace pet::overlay {

class ShellOverlayWindow;

class CursorPassthrough {
  public:
    using Windows = std::function<std::vector<ShellOverlayWindow*>()>;

    explicit CursorPassthrough(Windows windows);

    // The user's whole-window switch, from the configuration.
    void set_user_switch(bool on);
    // The user's switch or the automatic one.
    bool effective() const { return user_ || auto_hidden_; }
    bool auto_hidden() const { return auto_hidden_; }
    // The watcher's cursor report (a test drives it directly).
    void on_cursor_visibility_changed(platform::CursorState state);
    // A window was shown or took real input: the automatic click-through
    // ends unless a pet is held.
    void converge();
    // A window's press or grab ended: what waited for it happens now.
    void on_press_ended();

  private:
    bool transition_blocked() const;
    void apply();

    Windows windows_;
    bool user_ = false;
    bool auto_hidden_ = false;
    bool restore_pending_ = false;
    bool converge_pending_ = false;
};

}  // namespace pet::overlay
