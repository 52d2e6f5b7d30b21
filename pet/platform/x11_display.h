// The toolkit's own Xlib connection, so that native requests are ordered
// with the toolkit's. Null when the program runs on no X11 display (the
// offscreen platform of the tests, a Wayland session).
#pragma once

struct _XDisplay;
struct xcb_connection_t;

namespace pet::platform {

_XDisplay* toolkit_x11_display();
// The same connection seen through XCB, for requests whose error must be
// read at once rather than through a process-wide Xlib error handler.
xcb_connection_t* toolkit_xcb_connection();

}  // namespace pet::platform
