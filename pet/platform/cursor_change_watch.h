// Whether the cursor on display may have changed, learnt without fetching
// its image. Fetching is a round trip; whoever decides that the cursor is
// hidden asks only after the display server says another cursor is shown,
// and sleeps on the watch's descriptor while the same one stays.
#pragma once

#include <memory>

namespace pet::platform {

class CursorChangeWatch {
  public:
    virtual ~CursorChangeWatch() = default;
    // True when the displayed cursor may have changed since the last call
    // (the first call always says so). Never blocks.
    virtual bool changed() = 0;
    // Becomes readable when a change may have arrived; changed() drains it.
    virtual int descriptor() const = 0;
};

// On X11: the XFixes cursor notices of the root window, read on a
// connection of its own. Null where they cannot be watched (no X11 display,
// no XFixes): callers then ask for the cursor on a timer.
std::unique_ptr<CursorChangeWatch> watch_cursor_changes();

}  // namespace pet::platform
