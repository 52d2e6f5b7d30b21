// A connection of its own to the toolkit's display, for events that only
// say that something happened (the pointer moved, another cursor is shown).
// On the toolkit's connection they would wake its event thread and be
// dropped by its dispatch; here a caller sleeps on the descriptor and
// drains what arrived without waiting.
#pragma once

#include <functional>
#include <memory>

#include <X11/Xlib.h>

namespace pet::platform {

class X11NoticeConnection {
  public:
    // Null without an X11 display or when the connection cannot be opened.
    static std::unique_ptr<X11NoticeConnection> open();
    ~X11NoticeConnection();
    X11NoticeConnection(const X11NoticeConnection&) = delete;
    X11NoticeConnection& operator=(const X11NoticeConnection&) = delete;

    Display* display() const { return display_; }
    int descriptor() const { return ConnectionNumber(display_); }
    // Reads every event that has arrived, never waiting; true when one of
    // them is `wanted`, and on the first call whatever arrived.
    bool drain(const std::function<bool(const XEvent&)>& wanted);

  private:
    explicit X11NoticeConnection(Display* display) : display_(display) {}

    Display* display_;
    bool first_ = true;
};

}  // namespace pet::platform
