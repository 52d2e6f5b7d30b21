// What the proactive screen watcher needs from the desktop: whether it can
// run here at all, and which window is in front. The watcher samples the
// foreground application through Windows' window and process calls; this
// system has no backend for it, so the stand-in says "unsupported" and
// sees no window.
#pragma once

#include <optional>
#include <string>

namespace pet::platform {

struct ForegroundWindow {
    // The executable name of the window's process, e.g. "msedge.exe".
    std::string process;
    std::string title;
};

class ScreenWatchPlatform {
  public:
    virtual ~ScreenWatchPlatform() = default;
    virtual bool proactive_screen_supported() const = 0;
    // Nothing when no window is in front, or it is invisible, minimised or
    // cloaked.
    virtual std::optional<ForegroundWindow> foreground_window() const = 0;
};

// This system's backend.
ScreenWatchPlatform& screen_watch_platform();

}  // namespace pet::platform
