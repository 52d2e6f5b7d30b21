// Another program's window in front, as a window manager would describe it
// on a virtual desktop without one: an opaque window of its own colour,
// mapped now, whose _NET_WM_PID names the owning process and whose
// _NET_WM_NAME is its title, named by the root's _NET_ACTIVE_WINDOW.
#pragma once

#include <QColor>
#include <QRect>

#include <string>

#include <sys/types.h>

struct _XDisplay;

namespace pet::testing {

class ActiveForeignWindow {
  public:
    ActiveForeignWindow(const std::string& display, QRect rect, QColor colour, pid_t owner,
                        const std::string& title);
    ~ActiveForeignWindow();
    ActiveForeignWindow(const ActiveForeignWindow&) = delete;
    ActiveForeignWindow& operator=(const ActiveForeignWindow&) = delete;
    bool ok() const { return window_ != 0; }

  private:
    _XDisplay* x_ = nullptr;
    unsigned long window_ = 0;
};

}  // namespace pet::testing
