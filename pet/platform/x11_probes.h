// The X11 answers behind NativeWindowApi's desktop probes: a full-screen
// program in front, a cursor hidden by a game or a video player, the mouse
// buttons the server holds down. Cheap synchronous queries over the
// toolkit's connection, for GUI-thread timers and input handlers. Without an
// X11 display (offscreen, Wayland) they answer "not full-screen",
// CursorState::Unknown and nothing, so nothing ever reacts. Callers go
// through NativeWindowApi; the backend's own tests call these directly.
#pragma once

#include <QtCore/qnamespace.h>

#include <optional>

#include "pet/platform/native_window_api.h"

namespace pet::platform {

// Whether the active window (EWMH _NET_ACTIVE_WINDOW) carries
// _NET_WM_STATE_FULLSCREEN.
bool foreground_is_fullscreen();

// The pointer's current cursor image through XFixes: Hidden when it is empty
// or fully transparent.
CursorState cursor_state();

// The buttons the server itself holds down. Qt's own button state follows
// the events this application received, so a release taken by another
// client's grab leaves it reporting a button that is up.
std::optional<Qt::MouseButtons> real_pointer_buttons();

}  // namespace pet::platform
