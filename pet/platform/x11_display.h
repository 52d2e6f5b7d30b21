// The toolkit's own Xlib connection, so that native requests are ordered
// with the toolkit's. Null when the program runs on no X11 display (the
// offscreen platform of the tests, a Wayland session).
#pragma once

struct _XDisplay;

namespace pet::platform {

_XDisplay* toolkit_x11_display();

}  // namespace pet::platform
