// The desktop area of the running application's screens.
#pragma once

#include <optional>

#include "pet/motion/desktop_area.h"

namespace pet::sprite {

// The snapshot of the screens of the running application; never fails.
std::optional<motion::DesktopArea> desktop_area();

}  // namespace pet::sprite
