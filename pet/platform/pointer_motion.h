// Whether the pointer has moved, learnt without asking the display server
// where it is. Asking is a round trip through the toolkit's event thread;
// the click-through keeps the position it read last until motion says it is
// stale, and sleeps on the watch's descriptor while the pointer rests.
#pragma once

#include <memory>

namespace pet::platform {

class PointerMotionWatch {
  public:
    virtual ~PointerMotionWatch() = default;
    // True when the pointer may have moved since the last call (the first
    // call always says so). Never blocks.
    virtual bool moved() = 0;
    // Becomes readable when motion may have arrived; moved() drains it.
    virtual int descriptor() const = 0;
};

// On X11: the raw motion of every pointer device, selected on the root
// window through XInput 2 and read on a connection of its own. Null where
// motion cannot be watched (no X11 display, no XInput 2): callers then ask
// for the position every time.
std::unique_ptr<PointerMotionWatch> watch_pointer_motion();

}  // namespace pet::platform
