// Stand-ins for the services of subsystems that are not built yet. Each is
// replaced by its own subsystem's port when that subsystem lands: the
// do-not-disturb state (application shell and reminders), autostart
// (application shell), the music
// players and media session (music), the character catalogue (animation
// media), memory trimming (application shell). They do nothing, or the least that keeps an entry
// honest, and say so in the log.
#pragma once

#include "pet/menu/menu_services.h"

namespace pet::menu {

// No do-not-disturb period ever runs.
class QuietModeStandIn : public QuietModePort {
  public:
    bool manual_active() override { return false; }
    QString remaining_label() override { return QStringLiteral("00:00"); }
    int started_minutes() override { return 0; }
    void start(int minutes) override;
    bool end_now() override { return false; }
    std::optional<QStringList> take_report() override { return std::nullopt; }
    void ack_report() override {}
};

// No entry exists, and none can be written: the menu's check mark goes
// back and the pet says so.
class AutostartStandIn : public AutostartPort {
  public:
    bool is_enabled() override { return false; }
    bool set_enabled(bool on) override;
};

// Finds a player only through its manual path (the known players have no
// install folders to search on this system) and has no media session.
class MusicPlayerStandIn : public MusicPlayerPort {
  public:
    Lookup cached_player(const std::string& key, const QString& manual_path) override;
    bool warm_cache_async(const std::string&, const QString&) override { return false; }
    QString find_player(const std::string& key, const QString& manual_path) override;
    bool play_session_for(const QString&) override { return false; }
    bool toggle_play_pause() override;
    bool start_player(const QString& program) override;
};

// Only the built-in character.
class CharacterCatalogStandIn : public CharacterCatalogPort {
  public:
    QStringList available_characters() override;
    QString display_name(const QString& id) override { return id; }
};

// No pass can run: the entry stays hidden.
class MemoryTrimStandIn : public MemoryTrimPort {
  public:
    bool supported() override { return false; }
    void run(const pet::json::Json& min_size_mb, bool skip_foreground,
             std::function<void(const QString& text)> on_text) override;
};

// The services with every stand-in, every feature module active and the
// desktop's URL handler; no agent host launcher (its entries do nothing).
MenuServices stand_in_menu_services();

}  // namespace pet::menu
