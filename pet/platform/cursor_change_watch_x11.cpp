#include "pet/platform/cursor_change_watch.h"

#include <utility>

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include "pet/platform/x11_display.h"

namespace pet::platform {

namespace {

class XFixesCursorWatch : public CursorChangeWatch {
  public:
    XFixesCursorWatch(Display* display, int event_base)
        : display_(display), notify_type_(event_base + XFixesCursorNotify) {}
    ~XFixesCursorWatch() override { XCloseDisplay(display_); }
    XFixesCursorWatch(const XFixesCursorWatch&) = delete;
    XFixesCursorWatch& operator=(const XFixesCursorWatch&) = delete;

    bool changed() override {
        bool any = std::exchange(first_, false);
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            any = any || event.type == notify_type_;
        }
        return any;
    }

    int descriptor() const override { return ConnectionNumber(display_); }

  private:
    Display* display_;
    int notify_type_;
    bool first_ = true;
};

}  // namespace

std::unique_ptr<CursorChangeWatch> watch_cursor_changes() {
    Display* toolkit = toolkit_x11_display();
    if (!toolkit) {
        return nullptr;
    }
    // A connection of its own: the toolkit's would drop these notices in its
    // own dispatch, after waking its event thread for them.
    Display* display = XOpenDisplay(DisplayString(toolkit));
    if (!display) {
        return nullptr;
    }
    int event_base = 0;
    int error_base = 0;
    int major = 0;
    int minor = 0;
    if (!XFixesQueryExtension(display, &event_base, &error_base) ||
        !XFixesQueryVersion(display, &major, &minor) || major < 2) {
        XCloseDisplay(display);
        return nullptr;
    }
    XFixesSelectCursorInput(display, DefaultRootWindow(display), XFixesDisplayCursorNotifyMask);
    // The selection is in place before the caller first asks for the cursor.
    XSync(display, False);
    return std::make_unique<XFixesCursorWatch>(display, event_base);
}

}  // namespace pet::platform
