// The surface of a pet that menu builders read and call. The legacy pet
// window and the overlay's per-sprite adapter both implement it. Required
// members are pure virtual; members a host may lack are callbacks that stay
// empty, and their absence changes the menu (mostly: the entry is left out).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QImage>
#include <QtGui/QPixmap>

#include "pet/base/json_dialect.h"

class QAction;
class QWidget;

namespace pet::menu {

using pet::json::Json;

// The configuration view behind a host: values come back cleaned.
class MenuConfigView {
  public:
    virtual ~MenuConfigView() = default;
    virtual Json get(const std::string& key, const Json& fallback) const = 0;
    virtual void set(const std::string& key, const Json& value) = 0;
    // True when written.
    virtual bool save() = 0;
    // The user's alias of a character, empty when none.
    virtual QString character_alias(const QString& /*character_id*/) const { return {}; }
    // Stores the alias and saves; an empty name gives the catalogue's back.
    virtual void set_character_alias(const QString& /*character_id*/, const QString& /*name*/) {}
};

// The thumbnail pair of the animation submenus. Both may be called from any
// thread (the submenu's workers decode off the GUI thread); the builders
// hold the source by shared pointer, so a worker never outlives it.
struct AnimationIconSource {
    // The cached thumbnail, a null image when none; starts no work.
    std::function<QImage(const QString& name)> animation_icon_cached_image;
    // Decodes a thumbnail.
    std::function<QImage(const QString& name)> animation_icon_image;
};

// The music subsystem's lyric controller as the music entries use it. A
// host has one only after music mode was installed; looking it up never
// creates one.
class MusicLyricController {
  public:
    virtual ~MusicLyricController() = default;
    // "next" or "previous"; blocks on the system media session, so never
    // called on the GUI thread.
    virtual bool skip_track(const QString& direction) = 0;
    // False after a temporary exit, else the music_lyric_enabled setting.
    virtual bool music_mode_active() const = 0;
    // For this run only.
    virtual void set_music_mode_enabled(bool on) = 0;
    virtual bool align_available() const = 0;
    virtual bool resync_to_start() = 0;
    virtual bool resync_to_line(int delta) = 0;
    virtual bool nudge(double seconds) = 0;
};

class MenuHost {
  public:
    virtual ~MenuHost() = default;

    virtual MenuConfigView& cfg() = 0;

    virtual QStringList idles() const = 0;
    virtual QStringList turns() const = 0;
    virtual QStringList moves() const = 0;
    virtual QStringList clicks() const = 0;
    virtual QStringList acts() const = 0;
    virtual void switch_clip(const QString& name) = 0;
    virtual void trigger_move(const QString& name) = 0;

    virtual double playback_speed() const = 0;
    virtual void set_playback_speed(double value) = 0;
    virtual double scale() const = 0;
    virtual void change_scale(double scale) = 0;
    virtual bool drag_physics() const = 0;
    virtual void set_drag_physics(bool on) = 0;
    virtual bool no_move() const = 0;
    virtual void set_no_move(bool on) = 0;
    virtual void set_on_top(bool on) = 0;
    virtual void set_edge_probe_enabled(bool on) = 0;

    virtual void go_default_corner() = 0;
    virtual void hide() = 0;
    virtual void request_quit() = 0;
    virtual void request_switch_character(const QString& id) = 0;

    // Used only while the proactive submenu is shown (it is gated by
    // on_open_chat), so a host without chat may leave them doing nothing.
    virtual void toggle_proactive_enabled(bool on) = 0;
    virtual void set_proactive_option(const QString& key, const Json& value) = 0;
    // On refusal the host sets `action` back without emitting signals.
    virtual void toggle_agent_link(const QString& key, bool on, QAction* action) = 0;

    // The widget that parents message boxes (the host window itself when it
    // names no other).
    virtual QWidget* dialog_parent() = 0;

    // Whether this build has the chat part (the harness entry needs it).
    bool chat_build_capable = true;

    // Empty when the host has no thumbnails.
    std::shared_ptr<const AnimationIconSource> animation_icons;

    std::function<void()> rename_character;
    std::function<void()> on_open_chat;
    std::function<void()> on_open_modern_settings;
    std::function<void()> on_look_screen;
    std::function<void()> on_screen_capture;
    std::function<void()> on_network_info;
    std::function<void()> on_spawn_pet;
    std::function<void()> on_clear_spawned_pets;
    std::function<void()> trigger_golden_spin;
    // Called with the host itself.
    std::function<void(MenuHost&)> on_show_balance;
    std::function<void(MenuHost&)> on_show_weather;
    std::function<void(MenuHost&)> on_check_update;
    std::function<void()> on_open_todo_panel;
    std::function<void()> on_voice_chime_now;
    std::function<void()> on_toggle_voice_chime;
    std::function<void()> on_festival_now;
    std::function<void()> on_toggle_festival;
    std::function<void()> on_divination_draw;

    // The pet's current frame as a square of about `pixels`; a null pixmap
    // when none. Needed when on_spawn_pet is set (its avatar icon).
    std::function<QPixmap(int pixels)> icon_pixmap;
    // Returns whether the bubble really appeared; notices are dropped
    // without it.
    std::function<bool(const QString& text, int duration_ms)> show_bubble;
    // The alert queue entry for the quiet-mode report; without it the
    // report falls back to show_bubble.
    std::function<void(const QString& text, const QString& subtitle, int duration_ms)> show_alert;

    std::function<void()> refresh_pet_settings;
    std::function<void()> sync_optional_services;

    // The do-not-disturb summary of the alert queue: true when the held
    // reminders were handed over. Without it they stay held.
    std::function<bool(const QStringList& texts)> report_quiet_summary;

    // Empty until music mode is installed.
    std::shared_ptr<MusicLyricController> music_lyric;
    // Installs the controller on demand (turning music mode on from the
    // menu); may give none.
    std::function<std::shared_ptr<MusicLyricController>()> install_music_lyric;
};

}  // namespace pet::menu
