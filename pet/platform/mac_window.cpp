#include "pet/platform/mac_window.h"

namespace pet::platform {

void keep_macos_tool_window_visible(QWidget& /*window*/) {}

Qt::WindowFlags mac_no_window_shadow_flag() {
    return {};
}

bool mac_set_window_level(NativeWindowId /*view_id*/, long /*level*/) {
    return false;
}

bool mac_set_hides_on_deactivate(NativeWindowId /*view_id*/) {
    return false;
}

bool mac_set_window_all_spaces(NativeWindowId /*view_id*/) {
    return false;
}

void mac_set_dock_icon_visible(bool /*visible*/) {}

}  // namespace pet::platform
