#include "pet/platform/compositor_presence.h"

#include <X11/Xlib.h>

#include "pet/platform/x11_display.h"

namespace pet::platform {

CompositorCheck check_compositor() {
    Display* display = toolkit_x11_display();
    if (!display) {
        return {};
    }
    return check_compositor(display, DefaultScreen(display));
}

CompositorCheck check_compositor(_XDisplay* display, int screen) {
    CompositorCheck check;
    check.selection = "_NET_WM_CM_S" + std::to_string(screen);
    const Atom atom = XInternAtom(display, check.selection.c_str(), False);
    check.presence = XGetSelectionOwner(display, atom) != None ? CompositorPresence::Present
                                                               : CompositorPresence::Missing;
    return check;
}

}  // namespace pet::platform
