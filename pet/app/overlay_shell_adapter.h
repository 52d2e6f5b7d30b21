// The overlay shell as the application shell drives it: the port the
// application shell talks to, over the real composite windows.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "pet/app/pet_host.h"

namespace pet::overlay {
class OverlayShell;
class SoundEffects;
}  // namespace pet::overlay

namespace pet::app {

class AppPetServices;
class AppShell;
class ConfigFolderWatch;
class OverlayPresentation;
class OverlayNoticeBubble;
class OverlayTray;
class SettingsCommandChannel;

class OverlayShellAdapter final : public OverlayShellPort {
  public:
    // Without notices, no bubble reaches the screen; without services, the
    // pets' commands do nothing.
    explicit OverlayShellAdapter(std::unique_ptr<overlay::OverlayShell> shell,
                                 std::shared_ptr<OverlayNoticeBubble> notices = nullptr,
                                 std::shared_ptr<AppPetServices> services = nullptr);
    // The tray (or recovery window) shows with start.
    void set_tray(std::unique_ptr<OverlayTray> tray);
    // Runs once, shortly after start: builds one menu off screen so the
    // first right-click opens as fast as the later ones.
    void set_menu_warmer(std::function<void()> warm) { menu_warmer_ = std::move(warm); }
    OverlayTray* tray() const { return tray_.get(); }
    ~OverlayShellAdapter() override;

    bool is_visible() const override;
    QRect visible_content_rect() const override;
    QRect overlay_geometry() const override;
    QPixmap icon_pixmap(int size) const override;
    MainPetMoves main_pet_moves() const override;
    // A notice over a pet; false while no pet can show it.
    bool show_bubble(const std::string& text, int duration_ms) override;
    bool show_bubble(const std::string& text, int duration_ms, const std::string& subtitle,
                     bool rich) override;
    bool show_alert(const std::string&) override { return false; }
    void resolve_alert() override {}
    void hold_bubble() override {}
    void set_bubble_suppressed(bool suppressed) override;
    double scale() const override;
    void set_self_talk_speaker(std::function<void(const std::string&)>) override {}
    void start() override;
    bool select_slot(int slot) override;
    // The pets' services offer every fed file to it.
    void set_file_interpret_offer(std::function<void(const QStringList& paths)> offer) override;
    // Shown as a bubble over the pets; false while no bubble can appear,
    // and the application shell then falls back as it does for any host.
    bool announce_slot0_profile_problem(const std::string& diagnosis) override;
    bool has_tray() const override;
    void spawn_pet() override;
    void clear_spawned_pets() override;
    void on_about_to_quit() override;
    void refresh_settings() override;
    std::vector<ScreenPets> pets_on_screens() const override;
    void set_pets_visible(bool visible) override;
    void show_every_pet() override;
    void toggle_pets_visible() override;
    std::vector<PetVoiceSwitches> pet_voice_switches() const override;
    PresentationTarget* presentation_target() override;
    OverlayPresentation& presentation() { return *presentation_; }
    void look_at_screen() override;
    bool open_quick_chat() override;
    void save_quick_chat() override;
    void attach_island(std::shared_ptr<overlay::IslandSurface> island) override;

    // The channel of the settings process's commands and profile saves,
    // installed now on the configuration folder's watch; `reload_config`
    // re-reads the main configuration from disk for a global reset.
    void install_settings_commands(std::shared_ptr<ConfigFolderWatch> config_folder,
                                   std::function<void()> reload_config);
    SettingsCommandChannel* settings_commands() const { return commands_.get(); }

    overlay::OverlayShell& shell() { return *shell_; }

    // Kept until the shell is gone: the shell's sound player plays
    // through it.
    void keep_sound_effects(std::unique_ptr<overlay::SoundEffects> effects);

  private:
    std::unique_ptr<overlay::SoundEffects> effects_;
    std::unique_ptr<overlay::OverlayShell> shell_;
    std::shared_ptr<OverlayNoticeBubble> notices_;
    std::shared_ptr<AppPetServices> services_;
    std::unique_ptr<OverlayTray> tray_;
    std::function<void()> menu_warmer_;
    std::unique_ptr<SettingsCommandChannel> commands_;
    std::unique_ptr<OverlayPresentation> presentation_;
};

// The product's overlay: the pets of the active set, each from its slot
// profile, with libraries from the main pet instance, its session watcher
// and quit handler, each pet's context menu and the tray. The shell must outlive the overlay it
// returns.
std::unique_ptr<OverlayShellPort> make_overlay_shell(AppShell& app_shell);

}  // namespace pet::app
