// The X connection Qt's xcb platform already holds, so the desktop probes add
// no second client to the server. Null when Qt does not run on X11.
#pragma once

typedef struct _XDisplay Display;

namespace pet::platform {

Display* qt_x11_display();

}  // namespace pet::platform
