#include "pet/platform/x11_probes.h"

#include <X11/Xlib.h>

#include "pet/platform/x11_display.h"

namespace pet::platform {

std::optional<Qt::MouseButtons> real_pointer_buttons() {
    Display* display = toolkit_x11_display();
    if (!display) {
        return std::nullopt;
    }
    Window root = 0;
    Window child = 0;
    int root_x = 0;
    int root_y = 0;
    int win_x = 0;
    int win_y = 0;
    unsigned int mask = 0;
    // False only says the pointer is on another screen of the display; the
    // button mask is filled either way.
    XQueryPointer(display, DefaultRootWindow(display), &root, &child, &root_x, &root_y, &win_x,
                  &win_y, &mask);
    Qt::MouseButtons buttons;
    if (mask & Button1Mask) {
        buttons |= Qt::LeftButton;
    }
    if (mask & Button2Mask) {
        buttons |= Qt::MiddleButton;
    }
    if (mask & Button3Mask) {
        buttons |= Qt::RightButton;
    }
    return buttons;
}

}  // namespace pet::platform
