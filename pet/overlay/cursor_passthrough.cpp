#include "pet/overlay/cursor_passthrough.h"

#include "pet/overlay/shell_overlay_window.h"

namespace pet::overlay {

CursorPassthrough::CursorPassthrough(Windows windows) : windows_(std::move(windows)) {}

void CursorPassthrough::set_user_switch(bool on) {
    user_ = on;
    apply();
}

bool CursorPassthrough::transition_blocked() const {
    for (const ShellOverlayWindow* window : windows_()) {
        if (window->holds_pointer()) {
            return true;
        }
    }
    return false;
}

void CursorPassthrough::apply() {
    // Every window alike: one on a second screen must never swallow clicks
    // while the first lets them through. The click-through controller reads
    // it at its next poll.
    for (ShellOverlayWindow* window : windows_()) {
        window->set_effective_mouse_through(effective());
    }
}

void CursorPassthrough::on_cursor_visibility_changed(platform::CursorState state) {
    if (state == platform::CursorState::Hidden) {
        // A held pet is never dropped by a change under it; the watcher
        // repeats the state, so a later poll after the press catches it.
        if (!transition_blocked() && !auto_hidden_) {
            auto_hidden_ = true;
            apply();
        }
        return;
    }
    if (state != platform::CursorState::Showing) {
        return;
    }
    if (transition_blocked()) {
        restore_pending_ = true;
        return;
    }
    restore_pending_ = false;
    if (auto_hidden_) {
        auto_hidden_ = false;
        apply();
    }
}

void CursorPassthrough::converge() {
    if (!auto_hidden_) {
        return;
    }
    if (transition_blocked()) {
        converge_pending_ = true;
        return;
    }
    restore_pending_ = false;
    converge_pending_ = false;
    auto_hidden_ = false;
    apply();
}

void CursorPassthrough::on_press_ended() {
    if (restore_pending_) {
        restore_pending_ = false;
        auto_hidden_ = false;
        apply();
    }
    if (converge_pending_) {
        converge_pending_ = false;
        converge();
    }
}

}  // namespace pet::overlay
