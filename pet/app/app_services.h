// What the application shell and its pet instances need of the subsystems
// that sit around them: the pet surfaces (legacy window, overlay shell, the
// placeholder host) and the process-level services (tray, reminders,
// island, settings process, hotkeys, …).
//
// Every service that has no implementation in the program yet is reached
// through these interfaces, and the Null* classes stand in for it: they do
// nothing and report that nothing was shown. Each subsystem replaces its
// stand-in when it lands, without touching the shell's order of steps.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QRect>

namespace pet {
class ConfigView;
}

namespace pet::app {

// --- pet surfaces ----------------------------------------------------------

// The surface other services talk to when they talk to "the pet": a legacy
// window, the overlay shell, or the placeholder host when there is neither.
class PetHost {
  public:
    virtual ~PetHost() = default;
    virtual bool is_visible() const = 0;
    virtual QRect visible_content_rect() const = 0;
    // True when the bubble (alert) reached the screen.
    virtual bool show_bubble(const std::string& text, int duration_ms) = 0;
    virtual bool show_alert(const std::string& text) = 0;
    virtual void resolve_alert() = 0;
    virtual void hold_bubble() = 0;
    virtual void set_bubble_suppressed(bool suppressed) = 0;
    virtual double scale() const = 0;
};

// Stands in for a pet when there is neither a legacy window nor an overlay
// shell, so that reminder services that look for "the pet" keep working.
class EmptyPetHost final : public PetHost {
  public:
    explicit EmptyPetHost(std::shared_ptr<ConfigView> cfg) : cfg_(std::move(cfg)) {}
    bool is_visible() const override { return false; }
    QRect visible_content_rect() const override { return {}; }
    bool show_bubble(const std::string&, int) override { return false; }
    bool show_alert(const std::string&) override { return false; }
    void resolve_alert() override {}
    void hold_bubble() override {}
    void set_bubble_suppressed(bool suppressed) override { bubble_suppressed_ = suppressed; }
    double scale() const override { return 1.0; }
    bool bubble_suppressed() const { return bubble_suppressed_; }
    const std::shared_ptr<ConfigView>& cfg() const { return cfg_; }

  private:
    std::shared_ptr<ConfigView> cfg_;
    bool bubble_suppressed_ = false;
};

// The menu and window callbacks a legacy pet window offers; an empty one
// hides its menu entry.
struct PetWindowCallbacks {
    std::function<void(const std::string&)> on_switch_character;
    bool chat_build_capable = false;
    std::function<void()> on_open_chat;
    std::function<void()> on_open_quick_chat;
    std::function<void()> on_open_chat_settings;
    std::function<void()> on_show_balance;
    std::function<void()> on_show_weather;
    std::function<void()> on_check_update;
    std::function<void(const std::string&, const std::string&)> on_look_synced;
    std::function<void()> on_look_screen;
    std::function<bool()> screen_capture_island;  // true while an island window exists
    std::function<void(const std::optional<std::string>&)> on_open_modern_settings;
    std::function<bool(const std::string&)> hidden_bubble_redirect;
    std::function<bool()> island_feedback_available;
    std::function<void()> on_spawn_pet;
    std::function<void()> on_clear_spawned_pets;
    std::function<void()> on_settings_reset;
    std::function<void()> on_open_todo_panel;
    std::function<void()> on_network_info;
    std::function<void()> on_voice_chime_now;
    std::function<void()> on_toggle_voice_chime;
    std::function<void(const std::string&)> on_self_talk_speak;
    std::function<void()> on_festival_now;
    std::function<void()> on_toggle_festival;
    std::function<void()> on_divination_draw;
    std::function<void()> on_user_interaction;
    std::function<void()> on_restore_fun_windows;
    std::function<void()> on_hidden;
    std::function<void()> on_exit_window;
};

// A legacy pet window (one native window per pet).
class PetWindowPort : public PetHost {
  public:
    virtual PetWindowCallbacks& callbacks() = 0;
    // Whether the window can look at the screen for the chat.
    virtual bool offers_look_at_screen() const = 0;
    virtual void look_at_screen() = 0;
    virtual void install_drop_handlers() = 0;
    virtual void show() = 0;
    // Hidden without the pet-hidden notice.
    virtual void hide_quietly() = 0;

    // --- the end of the process (each may throw; the shell isolates it) ---
    virtual void save_position() {}
    // Shuts the window's agent link manager down when it has one.
    virtual void shutdown_agent_link() {}
    // Saves the session of the classic chat, modern chat and quick chat
    // bubble that hold one and a session store.
    virtual void save_chat_sessions() {}
    // Session end: pause, mark closing, stop lyric polling, detach decode
    // sessions. Saves nothing.
    virtual void match_shutdown() {}
};

// The stand-in legacy window: shown nowhere, shows nothing.
class NullPetWindow : public PetWindowPort {
  public:
    bool is_visible() const override { return shown_; }
    QRect visible_content_rect() const override { return {}; }
    bool show_bubble(const std::string&, int) override { return false; }
    bool show_alert(const std::string&) override { return false; }
    void resolve_alert() override {}
    void hold_bubble() override {}
    void set_bubble_suppressed(bool suppressed) override { suppressed_ = suppressed; }
    double scale() const override { return 1.0; }
    PetWindowCallbacks& callbacks() override { return callbacks_; }
    bool offers_look_at_screen() const override { return false; }
    void look_at_screen() override {}
    void install_drop_handlers() override {}
    void show() override { shown_ = true; }
    void hide_quietly() override { shown_ = false; }
    bool bubble_suppressed() const { return suppressed_; }

  private:
    PetWindowCallbacks callbacks_;
    bool shown_ = false;
    bool suppressed_ = false;
};

// The overlay shell (composite windows drawing every pet), as the
// application shell drives it.
class OverlayShellPort : public PetHost {
  public:
    virtual void set_self_talk_speaker(std::function<void(const std::string&)> speak) = 0;
    virtual void start() = 0;
    // Brings the slot's pet to the front; false when no pet is mounted
    // there.
    virtual bool select_slot(int slot) = 0;
    virtual void set_file_interpret_offer(std::function<void(const std::string& path)> offer) = 0;
    // True when the diagnosis reached the screen as a bubble.
    virtual bool announce_slot0_profile_problem(const std::string& diagnosis) = 0;
    virtual bool has_tray() const = 0;
    // The user's spawn and clear of pets in this topology.
    virtual void spawn_pet() {}
    virtual void clear_spawned_pets() {}
    // The overlay's own quit steps (positions, driver, every library);
    // running them twice does the work once.
    virtual void on_about_to_quit() {}
};

class NullOverlayShell : public OverlayShellPort {
  public:
    bool is_visible() const override { return false; }
    QRect visible_content_rect() const override { return {}; }
    bool show_bubble(const std::string&, int) override { return false; }
    bool show_alert(const std::string&) override { return false; }
    void resolve_alert() override {}
    void hold_bubble() override {}
    void set_bubble_suppressed(bool) override {}
    double scale() const override { return 1.0; }
    void set_self_talk_speaker(std::function<void(const std::string&)>) override {}
    void start() override {}
    bool select_slot(int) override { return false; }
    void set_file_interpret_offer(std::function<void(const std::string&)>) override {}
    bool announce_slot0_profile_problem(const std::string&) override { return false; }
    bool has_tray() const override { return false; }
};

// --- process-level services ------------------------------------------------

enum class ReminderService { Todo, VoiceChime, ChatReplyReader, Festival };

enum class ChatStyle { Classic, Modern };

// The services the shell builds, starts and calls into. Methods are named
// after what the shell asks; a stand-in answers "not shown", "not wanted",
// "not running".
class AppServices {
  public:
    virtual ~AppServices() = default;

    // Reminder and voice services.
    virtual bool reminder_wanted(ReminderService) { return false; }
    virtual void create_reminder(ReminderService) {}
    // To-do, festival, chime and daily fortune, in that order.
    virtual void sync_reminder_services() {}
    virtual void precache_self_talk_voice(const std::string& /*reason*/) {}
    virtual void speak_self_talk(const std::string& /*text*/) {}

    // Shared per-process services (agent link, proactive watcher, …).
    virtual void create_shared_subsystems() {}
    virtual void start_shared_subsystems() {}
    virtual void rewire_shared_subsystems() {}

    // What the shell's quit steps stop, in the order the shell calls them.
    // Each may throw; the shell logs the error and goes on with the next.
    // Bounded by `budget_s` in all.
    virtual void flush_chat_memory_hits(double /*budget_s*/) {}
    virtual void stop_island_collision() {}
    virtual void remove_chat_reply_listener() {}
    virtual void close_island_chat_bubble() {}
    // Does nothing for a service that was not created.
    virtual void stop_reminder(ReminderService) {}
    // Only a host this process started itself; one the user started is
    // never touched.
    virtual void stop_own_agent_host() {}
    // Closes every chat-session writer for good within `bound_s`; false
    // when not all closed cleanly.
    virtual bool close_session_writers(double /*bound_s*/) { return true; }
    virtual void unregister_global_hotkeys() {}
    virtual void stop_shared_subsystems() {}
    // Stops the frame-rate capture's thread and tracer within its bound;
    // `terminate_session` also ends the tracer's own session by name, which
    // starts a process.
    virtual void teardown_fps_capture(bool /*terminate_session*/) {}
    virtual void teardown_config_watcher() {}

    // Tray, Dock, notifications.
    virtual void build_empty_pet_tray() {}
    // True when a tray was built for the window.
    virtual bool build_tray_for_window(PetWindowPort&) { return false; }
    virtual bool has_tray() const { return false; }
    virtual void install_dock_menu() {}
    virtual bool show_tray_message(const std::string& /*title*/, const std::string& /*text*/,
                                   int /*duration_ms*/) {
        return false;
    }
    // Throws when the notification could not be sent.
    virtual void system_notify(const std::string& /*title*/, const std::string& /*text*/) {}
    virtual void show_error_dialog(const std::string& /*title*/, const std::string& /*text*/) {}

    // Island, balance, configuration watcher, session, hotkeys, agent host.
    virtual void sync_island() {}
    virtual bool any_pet_visible() const { return false; }
    virtual void apply_balance_timer() {}
    virtual void take_profile_signature() {}
    virtual void install_config_watcher() {}
    virtual void install_global_hotkeys() {}
    virtual void maybe_autostart_harness() {}

    // File interpretation on pets; empty when none can be built.
    virtual std::function<void(const std::string&)> make_file_interpret_offer() { return {}; }
    virtual void warm_music_player_paths(const std::string& /*player_key*/) {}

    // Settings: the separate process first; true when it took the request.
    virtual bool open_settings_process(const std::string& /*identity*/,
                                       const std::optional<std::string>& /*page*/) {
        return false;
    }
    virtual bool settings_process_active() const { return false; }
    // The in-process settings window; true when one was opened.
    virtual bool open_in_process_settings(const std::optional<std::string>& /*page*/) {
        return false;
    }

    // Chat surfaces; true when a window was presented.
    virtual bool open_chat_window(ChatStyle, PetHost* /*host*/) { return false; }
    virtual bool open_quick_chat(PetHost* /*host*/) { return false; }
    virtual bool open_chat_settings() { return false; }

    // Menu actions of a pet window that belong to process-level services.
    virtual void show_balance() {}
    virtual void show_weather() {}
    virtual void check_update() {}
    virtual void spawn_pet() {}
    virtual void clear_spawned_pets() {}
    virtual void apply_settings_reset(const std::string& /*identity*/) {}
    virtual void open_todo_panel() {}
    virtual void open_network_info() {}
    virtual void trigger_voice_chime_now() {}
    virtual void toggle_voice_chime() {}
    virtual void trigger_festival_now() {}
    virtual void toggle_festival_reminder() {}
    virtual void trigger_divination_draw() {}
    virtual void divination_hint_on_interaction() {}
    virtual void restore_fun_windows() {}
    virtual void switch_character(const std::string& /*character_id*/) {}
    virtual void sync_look_to_chat(const std::string& /*question*/, const std::string& /*reply*/) {}
    // The dynamic island as a pet window sees it.
    virtual bool island_window_exists() const { return false; }
    virtual bool island_feedback_bubble(const std::string& /*text*/) { return false; }
    virtual bool island_feedback_available() const { return false; }
    virtual bool island_chat_available() const { return false; }
    virtual void open_island_chat() {}
    // After the in-process settings window closed: the external-change chain.
    virtual void settings_changed_externally() {}

    // Autostart entry of the desktop session.
    virtual bool autostart_entry_exists() const { return false; }
    virtual bool write_autostart(bool /*on*/) { return false; }
};

// Every service stands in: nothing is built, nothing is shown.
class NullAppServices final : public AppServices {};

}  // namespace pet::app
