// Process-wide settings that must be made before the first window library
// loads a plug-in or the application object reads its platform.
#pragma once

#include <string>
#include <vector>

namespace pet::app {

inline constexpr int DEFAULT_ALLOCATION_LIMIT_MB = 1024;

// Removes QT_PLUGIN_PATH and QT_QPA_PLATFORM_PLUGIN_PATH: a developer
// machine's plug-in folders would otherwise be searched first and load
// plug-ins built for another Qt. Returns the names removed, never values.
std::vector<std::string> sanitize_plugin_path();

// Under a Wayland session, QT_QPA_PLATFORM becomes "xcb" when it is not in
// the environment at all (an empty value counts as a choice): the pet moves
// its own top-level windows, which Wayland compositors do not allow.
void default_xcb_platform_on_wayland();

// QT_IM_MODULE becomes "fcitx" when XMODIFIERS is "@im=fcitx" and
// QT_IM_MODULE is unset or blank.
void configure_linux_fcitx_input_method();

// Raises the image reader's process-wide allocation limit to `limit_mb`;
// never lowers one, and leaves "no limit" (0 or below) as it is. Returns the
// limit found before.
int apply_image_allocation_limit(int limit_mb = DEFAULT_ALLOCATION_LIMIT_MB);

}  // namespace pet::app
