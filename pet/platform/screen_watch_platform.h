// What the proactive screen watcher and the pet's look need from the
// desktop: whether it can run here at all, which window is in front and how
// long the user has been idle. On X11 the window manager's EWMH properties
// and the XScreenSaver extension answer; elsewhere (Wayland, the offscreen
// platform) the backend says "unsupported", sees no window and no idle time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace pet::platform {

struct WindowRect {
    int x = 0;
    int y = 0;
    int width = 0;  // always > 0 in a record
    int height = 0;
};

struct ForegroundWindow {
    // The executable name of the window's process, e.g. "firefox"; empty
    // when it cannot be read.
    std::string process;
    std::string title;
    unsigned long window = 0;
    std::uint32_t pid = 0;  // 0 when unknown
    // The frame in global screen pixels, decorations included.
    WindowRect rect{};
};

class ScreenWatchPlatform {
  public:
    virtual ~ScreenWatchPlatform() = default;
    virtual bool proactive_screen_supported() const = 0;
    // Nothing when no window is in front, or it is unmapped, hidden
    // (minimised) or on another desktop.
    virtual std::optional<ForegroundWindow> foreground_window() const = 0;
    // Seconds since the last keyboard or pointer input; 0.0 when unknown.
    virtual double idle_seconds() const { return 0.0; }
};

// This system's backend. Safe from any thread once the application exists.
ScreenWatchPlatform& screen_watch_platform();

}  // namespace pet::platform
