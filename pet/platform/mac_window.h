// The macOS window functions: tool windows that stay visible while another
// application is active, no system shadow, window level, no hiding on
// deactivation, joining all Spaces, the Dock icon. This build runs on no
// macOS: each is a no-op or answers false, so callers need no platform test.
#pragma once

#include <Qt>

#include "pet/platform/native_window_api.h"

class QWidget;

namespace pet::platform {

void keep_macos_tool_window_visible(QWidget& window);
// OR-ed in where window flags are built; empty here.
Qt::WindowFlags mac_no_window_shadow_flag();
bool mac_set_window_level(NativeWindowId view_id, long level);
bool mac_set_hides_on_deactivate(NativeWindowId view_id);
bool mac_set_window_all_spaces(NativeWindowId view_id);
void mac_set_dock_icon_visible(bool visible);

}  // namespace pet::platform
