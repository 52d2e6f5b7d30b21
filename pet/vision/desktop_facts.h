// The desktop facts a look and the proactive watcher read, over the
// platform's foreground-window backend. Cheap; any thread.
#pragma once

#include <optional>
#include <string>

#include "pet/platform/screen_watch_platform.h"

namespace pet::vision {

// Whether the foreground window can be read here at all (X11).
bool foreground_backend_available();

std::optional<platform::ForegroundWindow> foreground_window_info();

// The process and title joined with " | " (each left out when empty); empty
// when no window is in front.
std::string foreground_app_info();
std::string foreground_app_info(const std::optional<platform::ForegroundWindow>& window);

// Seconds since the last keyboard or pointer input, ≥ 0.0; 0.0 when unknown.
double get_system_idle_seconds();

}  // namespace pet::vision
