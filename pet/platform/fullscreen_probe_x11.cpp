#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "pet/platform/x11_display.h"
#include "pet/platform/x11_probes.h"

namespace pet::platform {

namespace {

// Reads a property of 32-bit items; the items are longs in Xlib's API.
// Returns the number of items copied into `out` (at most `capacity`).
unsigned long read_long_property(Display* display, Window window, Atom property, Atom type,
                                 unsigned long* out, unsigned long capacity) {
    Atom actual_type = None;
    int actual_format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    const int status =
        XGetWindowProperty(display, window, property, 0, static_cast<long>(capacity), False, type,
                           &actual_type, &actual_format, &count, &remaining, &data);
    unsigned long copied = 0;
    if (status == Success && data && actual_type == type && actual_format == 32) {
        const auto* items = reinterpret_cast<const unsigned long*>(data);
        for (; copied < count && copied < capacity; ++copied) {
            out[copied] = items[copied];
        }
    }
    if (data) {
        XFree(data);
    }
    return copied;
}

// A window that vanished between the two reads makes Xlib report BadWindow
// through the error handler, which by default ends the process.
int ignore_x_error(Display*, XErrorEvent*) {
    return 0;
}

}  // namespace

bool foreground_is_fullscreen() {
    Display* display = toolkit_x11_display();
    if (!display) {
        return false;
    }
    const Atom active_atom = XInternAtom(display, "_NET_ACTIVE_WINDOW", True);
    const Atom state_atom = XInternAtom(display, "_NET_WM_STATE", True);
    const Atom fullscreen_atom = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", True);
    if (active_atom == None || state_atom == None || fullscreen_atom == None) {
        return false;
    }
    unsigned long active = 0;
    if (read_long_property(display, DefaultRootWindow(display), active_atom, XA_WINDOW, &active,
                           1) != 1 ||
        active == None) {
        return false;
    }
    XSync(display, False);
    auto* previous = XSetErrorHandler(ignore_x_error);
    // Window managers put a handful of atoms here; 64 is far more than any.
    unsigned long states[64];
    const unsigned long count =
        read_long_property(display, active, state_atom, XA_ATOM, states, 64);
    XSync(display, False);
    XSetErrorHandler(previous);
    for (unsigned long i = 0; i < count; ++i) {
        if (states[i] == fullscreen_atom) {
            return true;
        }
    }
    return false;
}

}  // namespace pet::platform
