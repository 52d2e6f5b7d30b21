// Whether a compositing manager runs on the X11 screen. Without one a
// translucent window is painted opaque: a desktop-sized overlay would put a
// black sheet over everything.
#pragma once

#include <string>

struct _XDisplay;

namespace pet::platform {

enum class CompositorPresence { Present, Missing, NotApplicable };

struct CompositorCheck {
    CompositorPresence presence = CompositorPresence::NotApplicable;
    // The manager selection that was asked about ("_NET_WM_CM_S0").
    std::string selection;
};

// On the toolkit's X11 display; NotApplicable on any other platform (a
// Wayland compositor composites by definition, offscreen has no desktop).
CompositorCheck check_compositor();
// The owner of _NET_WM_CM_S<screen> on `display`.
CompositorCheck check_compositor(_XDisplay* display, int screen);

}  // namespace pet::platform
