#include "pet/vision/desktop_facts.h"

namespace pet::vision {

bool foreground_backend_available() {
    return platform::screen_watch_platform().proactive_screen_supported();
}

std::optional<platform::ForegroundWindow> foreground_window_info() {
    return platform::screen_watch_platform().foreground_window();
}

std::string foreground_app_info(const std::optional<platform::ForegroundWindow>& window) {
    if (!window) {
        return {};
    }
    std::string text = window->process;
    if (!window->title.empty()) {
        text += (text.empty() ? "" : " | ") + window->title;
    }
    return text;
}

std::string foreground_app_info() {
    return foreground_app_info(foreground_window_info());
}

double get_system_idle_seconds() {
    const double seconds = platform::screen_watch_platform().idle_seconds();
    return seconds > 0.0 ? seconds : 0.0;
}

}  // namespace pet::vision
