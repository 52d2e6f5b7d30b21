// What the overlay's pets reach of the application: its settings window,
// its quit, the balance, weather and update services and the vision
// request. Wiring only: each command calls the
// application's own service.
#pragma once

#include <functional>
#include <string>

#include "pet/overlay/pet_services.h"

namespace pet {
class ConfigView;
}  // namespace pet

namespace pet::overlay {
class OverlayShell;
}  // namespace pet::overlay

namespace pet::app {

class AppShell;

class AppPetServices final : public overlay::PetServices {
  public:
    // Both outlive this object: the shell owns it.
    AppPetServices(AppShell& app_shell, overlay::OverlayShell& shell);

    // The overlay's entries never open a window in this process: when the
    // settings process is not opened, a bubble says why.
    bool open_settings(const std::string& identity) override;
    // Asks any open settings window first.
    void quit() override;
    // The balance entry only with the chat enabled.
    bool offers_balance() const override;
    bool offers_weather() const override { return true; }
    bool offers_update_check() const override { return true; }
    void show_balance(overlay::MountedPet& asking) override;
    void show_weather(overlay::MountedPet& asking) override;
    void check_update() override;
    bool vision_active() const override;
    overlay::VisionPort::Request vision_request(overlay::MountedPet& asking) override;
    // With the chat enabled; the pet instance opens the configured window.
    bool offers_chat() const override;
    void open_chat() override;
    std::optional<bool> set_agent_link_enabled(const QString& agent_key, bool enabled) override;

  private:
    AppShell& app_shell_;
    overlay::OverlayShell& shell_;
};

// What a look at the screen sends the vision model: the active provider
// with the key the credential store holds, the default system prompt and
// the display name (the user's alias first) of the asking pet's character.
overlay::VisionPort::Request look_request(const ConfigView& config, const std::string& character);

}  // namespace pet::app
