// The shell's hotkey and tray ports over the desktop services.
#pragma once

#include <memory>
#include <string>

#include "pet/app/app_services.h"
#include "pet/desktop/desktop_notification.h"
#include "pet/desktop/global_hotkeys.h"

namespace pet::app {

class GlobalHotkeyPort final : public HotkeyPort {
  public:
    GlobalHotkeyPort(platform::NativeWindowApi* api, desktop::HotkeyWiring wiring)
        : hotkeys_(api, std::move(wiring)) {}
    void install() override { hotkeys_.install(); }
    void unregister() override { hotkeys_.unregister(); }

  private:
    desktop::GlobalHotkeys hotkeys_;
};

// The tray's notification entry over the self-drawn cards; the tray's
// other entries keep their stand-ins.
class NotifyingTray final : public TrayPort {
  public:
    void system_notify(const std::string& title, const std::string& text) override {
        notifier_.notify(QString::fromStdString(title), QString::fromStdString(text));
    }
    void system_notify(const std::string& title, const std::string& text,
                       std::function<void()> on_click) override {
        notifier_.notify(QString::fromStdString(title), QString::fromStdString(text),
                         std::move(on_click));
    }
    desktop::DesktopNotifier& notifier() { return notifier_; }

  private:
    desktop::DesktopNotifier notifier_;
};

}  // namespace pet::app
