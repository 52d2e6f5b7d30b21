#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include "pet/platform/x11_display.h"
#include "pet/platform/x11_probes.h"

namespace pet::platform {

std::string_view cursor_state_name(CursorState state) {
    switch (state) {
        case CursorState::Showing:
            return "SHOWING";
        case CursorState::Hidden:
            return "HIDDEN";
        case CursorState::Suppressed:
            return "SUPPRESSED";
        case CursorState::Unknown:
            break;
    }
    return "UNKNOWN";
}

CursorState cursor_state() {
    Display* display = toolkit_x11_display();
    if (!display) {
        return CursorState::Unknown;
    }
    int event_base = 0;
    int error_base = 0;
    if (!XFixesQueryExtension(display, &event_base, &error_base)) {
        return CursorState::Unknown;
    }
    XFixesCursorImage* image = XFixesGetCursorImage(display);
    if (!image) {
        return CursorState::Unknown;
    }
    // Programs hide the cursor by setting an empty or fully transparent
    // one; X has no "hidden" flag to ask for.
    bool visible_pixel = false;
    const unsigned long pixels = static_cast<unsigned long>(image->width) * image->height;
    for (unsigned long i = 0; i < pixels && !visible_pixel; ++i) {
        visible_pixel = (image->pixels[i] >> 24) != 0;
    }
    XFree(image);
    return visible_pixel ? CursorState::Showing : CursorState::Hidden;
}

}  // namespace pet::platform
