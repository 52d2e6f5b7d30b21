// The mouse buttons the window system itself holds down right now. Qt's own
// button state follows the events this application received, so a release
// taken by another client's grab leaves it reporting a button that is up.
#pragma once

#include <QtCore/qnamespace.h>

#include <optional>

namespace pet::platform {

// Nothing where the window system cannot be asked (offscreen, Wayland, no
// X display): callers then keep their own view of the buttons.
std::optional<Qt::MouseButtons> real_pointer_buttons();

}  // namespace pet::platform
