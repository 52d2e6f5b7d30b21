#include "pet/platform/x11_notice_connection.h"

#include <utility>

#include "pet/platform/x11_display.h"

namespace pet::platform {

std::unique_ptr<X11NoticeConnection> X11NoticeConnection::open() {
    Display* toolkit = toolkit_x11_display();
    if (!toolkit) {
        return nullptr;
    }
    Display* display = XOpenDisplay(DisplayString(toolkit));
    if (!display) {
        return nullptr;
    }
    return std::unique_ptr<X11NoticeConnection>(new X11NoticeConnection(display));
}

X11NoticeConnection::~X11NoticeConnection() {
    XCloseDisplay(display_);
}

bool X11NoticeConnection::drain(const std::function<bool(const XEvent&)>& wanted) {
    bool any = std::exchange(first_, false);
    // XPending reads what has arrived without waiting; the events only say
    // that something happened, so their data is never fetched.
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        any = any || wanted(event);
    }
    return any;
}

}  // namespace pet::platform
