#include "pet/platform/pointer_motion.h"

#include <utility>

#include <X11/extensions/XInput2.h>

#include "pet/platform/x11_notice_connection.h"

namespace pet::platform {

namespace {

class RawMotionWatch : public PointerMotionWatch {
  public:
    RawMotionWatch(std::unique_ptr<X11NoticeConnection> connection, int opcode)
        : connection_(std::move(connection)), opcode_(opcode) {}

    bool moved() override {
        return connection_->drain([this](const XEvent& event) {
            return event.xcookie.type == GenericEvent && event.xcookie.extension == opcode_;
        });
    }

    int descriptor() const override { return connection_->descriptor(); }

  private:
    std::unique_ptr<X11NoticeConnection> connection_;
    int opcode_;
};

}  // namespace

std::unique_ptr<PointerMotionWatch> watch_pointer_motion() {
    std::unique_ptr<X11NoticeConnection> connection = X11NoticeConnection::open();
    if (!connection) {
        return nullptr;
    }
    Display* display = connection->display();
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
    return std::make_unique<RawMotionWatch>(std::move(connection), opcode);
}

}  // namespace pet::platform
