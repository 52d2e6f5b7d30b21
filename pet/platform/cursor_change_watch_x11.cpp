#include "pet/platform/cursor_change_watch.h"

#include <utility>

#include <X11/extensions/Xfixes.h>

#include "pet/platform/x11_notice_connection.h"

namespace pet::platform {

namespace {

class XFixesCursorWatch : public CursorChangeWatch {
  public:
    XFixesCursorWatch(std::unique_ptr<X11NoticeConnection> connection, int event_base)
        : connection_(std::move(connection)), notify_type_(event_base + XFixesCursorNotify) {}

    bool changed() override {
        return connection_->drain(
            [this](const XEvent& event) { return event.type == notify_type_; });
    }

    int descriptor() const override { return connection_->descriptor(); }

  private:
    std::unique_ptr<X11NoticeConnection> connection_;
    int notify_type_;
};

}  // namespace

std::unique_ptr<CursorChangeWatch> watch_cursor_changes() {
    std::unique_ptr<X11NoticeConnection> connection = X11NoticeConnection::open();
    if (!connection) {
        return nullptr;
    }
    Display* display = connection->display();
    int event_base = 0;
    int error_base = 0;
    int major = 0;
    int minor = 0;
    if (!XFixesQueryExtension(display, &event_base, &error_base) ||
        !XFixesQueryVersion(display, &major, &minor) || major < 2) {
        return nullptr;
    }
    XFixesSelectCursorInput(display, DefaultRootWindow(display), XFixesDisplayCursorNotifyMask);
    // The selection is in place before the caller first asks for the cursor.
    XSync(display, False);
    return std::make_unique<XFixesCursorWatch>(std::move(connection), event_base);
}

}  // namespace pet::platform
