#include "pet/platform/pointer_motion.h"

#include <utility>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include "pet/platform/x11_display.h"

namespace pet::platform {

namespace {

class RawMotionWatch : public PointerMotionWatch {
  public:
    RawMotionWatch(Display* display, int opcode) : display_(display), opcode_(opcode) {}
    ~RawMotionWatch() override { XCloseDisplay(display_); }
    RawMotionWatch(const RawMotionWatch&) = delete;
    RawMotionWatch& operator=(const RawMotionWatch&) = delete;

    bool moved() override {
        bool any = std::exchange(first_, false);
        // XPending reads what has arrived without waiting; the events only
        // say that motion happened, so their data is never fetched.
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.xcookie.type == GenericEvent && event.xcookie.extension == opcode_) {
                any = true;
            }
        }
        return any;
    }

    int descriptor() const override { return ConnectionNumber(display_); }

  private:
    Display* display_;
    int opcode_;
    bool first_ = true;
};

}  // namespace

std::unique_ptr<PointerMotionWatch> watch_pointer_motion() {
    Display* toolkit = toolkit_x11_display();
    if (!toolkit) {
        return nullptr;
    }
    // A connection of its own: the toolkit's would hand these events to its
    // own dispatch, and they would wake its event thread.
    Display* display = XOpenDisplay(DisplayString(toolkit));
    if (!display) {
        return nullptr;
    }
    int opcode = 0;
    int first_event = 0;
    int first_error = 0;
    // 2.1 or later: a client that announces only 2.0 gets no raw events
    // while another client holds the device grabbed, and a program's drag
    // holds the pointer from the press to the drop.
    int major = 2;
    int minor = 2;
    if (!XQueryExtension(display, "XInputExtension", &opcode, &first_event, &first_error) ||
        XIQueryVersion(display, &major, &minor) != Success) {
        XCloseDisplay(display);
        return nullptr;
    }
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawMotion);
    // Every device, slaves too: XTEST's virtual pointer moves through its
    // own slave device.
    XIEventMask mask{XIAllDevices, static_cast<int>(sizeof bits), bits};
    XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
    // The selection is in place before the caller reads a position.
    XSync(display, False);
    return std::make_unique<RawMotionWatch>(display, opcode);
}

}  // namespace pet::platform
