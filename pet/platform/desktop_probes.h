// Two facts of the desktop that decide whether the pets step aside: a
// full-screen program in front, and a cursor hidden by a game or a video
// player. Both are cheap synchronous queries meant for GUI-thread timers.
// Where the desktop cannot tell (no X11: offscreen, Wayland), the answers are
// "not full-screen" and CursorState::Unknown, so nothing ever reacts.
#pragma once

#include <string_view>

namespace pet::platform {

enum class CursorState { Showing, Hidden, Suppressed, Unknown };

// "SHOWING", "HIDDEN", "SUPPRESSED", "UNKNOWN" (for logs).
std::string_view cursor_state_name(CursorState state);

// Whether the active window (EWMH _NET_ACTIVE_WINDOW) carries
// _NET_WM_STATE_FULLSCREEN.
bool foreground_is_fullscreen();

// The pointer's current cursor image through XFixes: Hidden when it is empty
// or fully transparent.
CursorState cursor_state();

}  // namespace pet::platform
