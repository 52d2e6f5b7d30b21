#include "tests/support/x11_active_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace pet::testing {

ActiveForeignWindow::ActiveForeignWindow(const std::string& display, QRect rect, QColor colour,
                                         pid_t owner, const std::string& title) {
    x_ = XOpenDisplay(display.c_str());
    if (!x_) {
        return;
    }
    XSetWindowAttributes attributes{};
    // A 24-bit TrueColor visual, as the virtual desktop's screen has.
    attributes.background_pixel = (static_cast<unsigned long>(colour.red()) << 16) |
                                  (static_cast<unsigned long>(colour.green()) << 8) |
                                  static_cast<unsigned long>(colour.blue());
    attributes.override_redirect = True;
    const Window window = XCreateWindow(
        x_, DefaultRootWindow(x_), rect.x(), rect.y(), static_cast<unsigned>(rect.width()),
        static_cast<unsigned>(rect.height()), 0, CopyFromParent, InputOutput, CopyFromParent,
        CWBackPixel | CWOverrideRedirect, &attributes);
    const long pid = owner;
    XChangeProperty(x_, window, XInternAtom(x_, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
    XChangeProperty(x_, window, XInternAtom(x_, "_NET_WM_NAME", False),
                    XInternAtom(x_, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()), int(title.size()));
    XMapRaised(x_, window);
    const long active = long(window);
    XChangeProperty(x_, DefaultRootWindow(x_), XInternAtom(x_, "_NET_ACTIVE_WINDOW", False),
                    XA_WINDOW, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&active),
                    1);
    XSync(x_, False);
    window_ = window;
}

ActiveForeignWindow::~ActiveForeignWindow() {
    if (x_) {
        if (window_) {
            XDestroyWindow(x_, window_);
        }
        XCloseDisplay(x_);
    }
}

}  // namespace pet::testing
