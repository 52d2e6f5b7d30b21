#include "pet/platform/screen_watch_platform.h"

namespace pet::platform {

namespace {

class UnsupportedScreenWatch final : public ScreenWatchPlatform {
  public:
    bool proactive_screen_supported() const override { return false; }
    std::optional<ForegroundWindow> foreground_window() const override { return std::nullopt; }
};

}  // namespace

ScreenWatchPlatform& screen_watch_platform() {
    static UnsupportedScreenWatch backend;
    return backend;
}

}  // namespace pet::platform
