// The process-level services around the pets, one small port per
// subsystem. Each port's own methods do nothing and answer "not shown",
// "not wanted", "not running", so the port itself is its subsystem's
// stand-in until the subsystem lands; then that subsystem's issue replaces
// exactly its own member of AppServices, without touching the shell's order
// of steps.
//
// Quit hooks may throw; the shell logs the error and goes on with the next.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "pet/app/pet_host.h"

namespace pet::app {

enum class ReminderService { Todo, VoiceChime, ChatReplyReader, Festival };

enum class ChatStyle { Classic, Modern };

// To-do, festival, voice chime and the daily fortune.
class ReminderPort {
  public:
    virtual ~ReminderPort() = default;
    virtual bool wanted(ReminderService) { return false; }
    virtual void create(ReminderService) {}
    // To-do, festival, chime and daily fortune, in that order.
    virtual void sync() {}
    // Does nothing for a service that was not created.
    virtual void stop(ReminderService) {}
    virtual void voice_chime_now() {}
    virtual void toggle_voice_chime() {}
    virtual void festival_now() {}
    virtual void toggle_festival() {}
    virtual void open_todo_panel() {}
    virtual void divination_draw() {}
    virtual void divination_hint_on_interaction() {}
};

// The process's voice channel for self-talk lines.
class SpeechPort {
  public:
    virtual ~SpeechPort() = default;
    virtual void precache_self_talk_voice(const std::string& /*reason*/) {}
    virtual void speak_self_talk(const std::string& /*text*/) {}
};

// Shared per-process subsystems (agent link, proactive watcher, …).
class SharedSubsystemsPort {
  public:
    virtual ~SharedSubsystemsPort() = default;
    virtual void create() {}
    virtual void start() {}
    // After a pet's window was replaced.
    virtual void rewire() {}
    virtual void stop() {}
    // The agent link's next animation while an agent is busy (its rotation
    // of busy animations), else nothing; empty without an agent link.
    virtual std::function<std::optional<std::string>()> next_busy_animation_provider() {
        return {};
    }
    // The user switched an agent's link: false when not in effect; nothing
    // without an agent link.
    virtual std::optional<bool> set_agent_link_enabled(const std::string& /*agent_key*/,
                                                       bool /*enabled*/) {
        return std::nullopt;
    }
};

class ChatPort {
  public:
    virtual ~ChatPort() = default;
    // Bounded by `budget_s` in all.
    virtual void flush_memory_hits(double /*budget_s*/) {}
    virtual void remove_reply_listener() {}
    // Cancels the silent memory extractions and joins them within
    // `budget_s`; false when one still runs (it is kept, never destroyed).
    virtual bool stop_memory_extraction(double /*budget_s*/) { return true; }
    // Closes every chat-session writer for good within `bound_s`; false
    // when not all closed cleanly.
    virtual bool close_session_writers(double /*bound_s*/) { return true; }
    // True when a window was presented.
    virtual bool open_window(ChatStyle, PetHost* /*host*/) { return false; }
    virtual bool open_quick_chat(PetHost* /*host*/) { return false; }
    // A chat window, modern or classic, is on the screen.
    virtual bool window_visible() const { return false; }
    // Builds the pet's chat settings dialog unless it is open; true while
    // it exists. `finished` is told when it goes, after an accepted save
    // has refreshed the chat windows.
    virtual bool open_settings(std::function<void()> /*finished*/) { return false; }
    // Shows, raises and activates the dialog when it exists.
    virtual void present_settings() {}
    // Records a look-at-screen question and its reply in the chat history.
    virtual void sync_look_to_chat(const std::string& /*question*/, const std::string& /*reply*/) {}
    // The offer to read files the pets just ate, called with every dropped
    // path; empty when none can be built.
    virtual std::function<void(const QStringList&)> make_file_interpret_offer() { return {}; }
};

// The dynamic island, with its balance and network entries.
class IslandPort {
  public:
    virtual ~IslandPort() = default;
    virtual void sync() {}
    virtual void stop_collision() {}
    virtual void close_chat_bubble() {}
    // The main pet changed character: the chat bubble follows it.
    virtual void main_character_changed(const std::string& /*character_id*/) {}
    virtual bool window_exists() const { return false; }
    virtual bool feedback_bubble(const std::string& /*text*/) { return false; }
    virtual bool feedback_available() const { return false; }
    virtual bool any_pet_visible() const { return false; }
    virtual bool chat_available() const { return false; }
    virtual void open_chat() {}
    virtual void apply_balance_timer() {}
    virtual void show_balance() {}
    // The balance asked by one pet, answered on that pet (`asking` is
    // asked again when the answer comes; null then shows nothing).
    virtual void show_balance_for(std::function<PetHost*()> /*asking*/) {}
    virtual void open_network_info() {}
    // The agent host's converged state word.
    virtual void set_kyv_state(const std::string& /*state*/) {}
};

// Tray, Dock and desktop notifications.
class TrayPort {
  public:
    virtual ~TrayPort() = default;
    virtual void build_empty_pet_tray() {}
    // True when a tray was built for the window.
    virtual bool build_for_window(PetWindowPort&) { return false; }
    virtual bool has_tray() const { return false; }
    virtual void install_dock_menu() {}
    virtual bool show_message(const std::string& /*title*/, const std::string& /*text*/,
                              int /*duration_ms*/) {
        return false;
    }
    // Throws when the notification could not be sent.
    virtual void system_notify(const std::string& /*title*/, const std::string& /*text*/) {}
    // The same, and a click on it runs `on_click`.
    virtual void system_notify(const std::string& title, const std::string& text,
                               std::function<void()> /*on_click*/) {
        system_notify(title, text);
    }
};

class SettingsPort {
  public:
    virtual ~SettingsPort() = default;
    // The separate process first; true when it took the request.
    virtual bool open_process(const std::string& /*identity*/,
                              const std::optional<std::string>& /*page*/) {
        return false;
    }
    virtual bool process_active() const { return false; }
    // The in-process settings window; true when one was opened.
    virtual bool open_in_process(const std::optional<std::string>& /*page*/) { return false; }
    // Asks the open in-process settings window to close; its own gate may
    // ask the user to save, discard or keep editing. False when it stays
    // open.
    virtual bool close_in_process() { return true; }
    // After the in-process settings window closed: the external-change
    // chain, unless the configuration watcher applies the window's save.
    virtual void changed_externally() {}
    virtual void apply_reset(const std::string& /*identity*/) {}
};

// The watcher of the configuration files and the profile signature it
// compares against.
class ConfigFolderWatch;

class ConfigWatcherPort {
  public:
    virtual ~ConfigWatcherPort() = default;
    virtual void take_profile_signature() {}
    virtual void install() {}
    virtual void teardown() {}
};

class HotkeyPort {
  public:
    virtual ~HotkeyPort() = default;
    virtual void install() {}
    virtual void unregister() {}
};

// The agent host the pets link to.
class AgentHostPort {
  public:
    virtual ~AgentHostPort() = default;
    virtual void maybe_autostart_harness() {}
    // Only a host this process started itself; one the user started is
    // never touched.
    virtual void stop_own() {}
    // After the configuration changed: a self-started host that is no
    // longer wanted is stopped.
    virtual void config_changed() {}
    // The desktop session ends: no host is started or stopped any more.
    virtual void session_ending() {}
};

class FpsCapturePort {
  public:
    virtual ~FpsCapturePort() = default;
    // Stops the capture's thread and tracer within its bound;
    // `terminate_session` also ends the tracer's own session by name, which
    // starts a process.
    virtual void teardown(bool /*terminate_session*/) {}
};

// The autostart entry of the desktop session.
class AutostartPort {
  public:
    virtual ~AutostartPort() = default;
    virtual bool entry_exists() const { return false; }
    virtual bool write(bool /*on*/) { return false; }
};

class MusicPort {
  public:
    virtual ~MusicPort() = default;
    virtual void warm_player_paths(const std::string& /*player_key*/) {}
};

class WeatherPort {
  public:
    virtual ~WeatherPort() = default;
    virtual void show() {}
    // The weather asked by one pet, answered on that pet (`asking` is
    // asked again when the answer comes; null then shows nothing).
    virtual void show_for(std::function<PetHost*()> /*asking*/) { show(); }
};

class UpdatePort {
  public:
    virtual ~UpdatePort() = default;
    virtual void check() {}
};

// The pets of the legacy topology as a whole: spawning, clearing, the
// character they wear, the fun windows they opened.
class PetRosterPort {
  public:
    virtual ~PetRosterPort() = default;
    virtual void spawn_pet() {}
    virtual void clear_spawned_pets() {}
    virtual void switch_character(const std::string& /*character_id*/) {}
    virtual void restore_fun_windows() {}
};

// Every port defaults to its stand-in.
struct AppServices {
    std::shared_ptr<ReminderPort> reminders = std::make_shared<ReminderPort>();
    std::shared_ptr<SpeechPort> speech = std::make_shared<SpeechPort>();
    std::shared_ptr<SharedSubsystemsPort> shared_subsystems =
        std::make_shared<SharedSubsystemsPort>();
    std::shared_ptr<ChatPort> chat = std::make_shared<ChatPort>();
    std::shared_ptr<IslandPort> island = std::make_shared<IslandPort>();
    std::shared_ptr<TrayPort> tray = std::make_shared<TrayPort>();
    std::shared_ptr<SettingsPort> settings = std::make_shared<SettingsPort>();
    std::shared_ptr<ConfigWatcherPort> config_watcher = std::make_shared<ConfigWatcherPort>();
    std::shared_ptr<HotkeyPort> hotkeys = std::make_shared<HotkeyPort>();
    std::shared_ptr<AgentHostPort> agent_host = std::make_shared<AgentHostPort>();
    std::shared_ptr<FpsCapturePort> fps_capture = std::make_shared<FpsCapturePort>();
    std::shared_ptr<AutostartPort> autostart = std::make_shared<AutostartPort>();
    std::shared_ptr<MusicPort> music = std::make_shared<MusicPort>();
    std::shared_ptr<WeatherPort> weather = std::make_shared<WeatherPort>();
    std::shared_ptr<UpdatePort> update = std::make_shared<UpdatePort>();
    std::shared_ptr<PetRosterPort> roster = std::make_shared<PetRosterPort>();
    // The one watch on the configuration folder, shared by the configuration
    // watcher and the overlay's settings commands; none without a folder.
    std::shared_ptr<ConfigFolderWatch> config_folder;
};

}  // namespace pet::app
