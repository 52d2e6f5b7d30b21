// The context menu's host for one pet of the overlay: what the menu
// builders read of the clicked pet and what they ask of it, routed to the
// overlay shell (visibility, character, corner, stay-on-top, spawn and
// exit), to that pet's own profile (size, speed, drag physics: saved
// first, applied only once saved) and to the shell's pet services
// (settings window, quit, balance, weather, update check).
//
// One host lives for one menu: the runner keeps it until the commands the
// menu deferred have run. A pet that left meanwhile turns every command
// into nothing. GUI thread only.
#pragma once

#include <QPointer>

#include <functional>
#include <memory>
#include <string>

#include "pet/menu/menu_host.h"
#include "pet/menu/menu_services.h"

namespace pet {
class Config;
class ConfigView;
}  // namespace pet

namespace pet::sprite {
class PetSprite;
}  // namespace pet::sprite

namespace pet::overlay {

class MountedPet;
class OverlayShell;

inline constexpr int SETTING_SAVE_FAILED_MS = 6000;

// The characters on this system, as the character submenu lists them.
class MediaCharacterCatalog final : public menu::CharacterCatalogPort {
  public:
    QStringList available_characters() override;
    QString display_name(const QString& id) override;
};

class SpriteMenuHost final : public menu::MenuHost {
  public:
    // The pet's settings view routes over `config`; without one the menu
    // reads its defaults.
    SpriteMenuHost(OverlayShell& shell, sprite::PetSprite& sprite, std::shared_ptr<Config> config);
    ~SpriteMenuHost() override;

    // The pet is still mounted.
    bool alive() const;
    // The clicked pet's slot, -1 once it left.
    int slot() const;

    menu::MenuConfigView& cfg() override;
    QStringList idles() const override;
    QStringList turns() const override;
    QStringList moves() const override;
    QStringList clicks() const override;
    QStringList acts() const override;
    void switch_clip(const QString& name) override;
    void trigger_move(const QString& name) override;
    double playback_speed() const override;
    void set_playback_speed(double value) override;
    double scale() const override;
    void change_scale(double scale) override;
    bool drag_physics() const override;
    void set_drag_physics(bool on) override;
    bool no_move() const override;
    void set_no_move(bool on) override;
    void set_on_top(bool on) override;
    void set_edge_probe_enabled(bool on) override;
    void go_default_corner() override;
    void hide() override;
    void request_quit() override;
    void request_switch_character(const QString& id) override;
    void toggle_proactive_enabled(bool on) override;
    void set_proactive_option(const QString& key, const json::Json& value) override;
    void toggle_agent_link(const QString& key, bool on, QAction* action) override;
    QWidget* dialog_parent() override;

    // Closes the clicked pet; its profile stays, so a later spawn brings it
    // back.
    void exit_pet();

  private:
    class ConfigAdapter;

    // The clicked pet while it is mounted.
    MountedPet* pet() const;
    // The key into the pet's own profile; on failure the pet is left as
    // it was and the user told.
    bool persist(std::string_view key, const json::Json& value);
    // The clicked pet while it is mounted, else null.
    MountedPet* mounted() const;

    OverlayShell& shell_;
    QPointer<sprite::PetSprite> sprite_;
    std::unique_ptr<ConfigAdapter> cfg_;
};

}  // namespace pet::overlay
