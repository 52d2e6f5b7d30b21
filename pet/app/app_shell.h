// The application shell: the composition root of the pet process. Its
// construction prepares what needs no window (reminder services, the shared
// decode hub, the slot-0 profile, the active set, the main pet instance,
// the shared subsystems); `start` picks the render topology, brings up the
// pets and then every process-level service in a fixed order, and arms the
// delayed start steps.
//
// A damaged slot-0 profile never stops the process: slot 0 is left out of
// this run, the file stays as it is, and the diagnosis is logged and shown
// where a pet or tray can show it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QObject>

#include "pet/app/app_services.h"
#include "pet/app/pet_instance.h"

class QApplication;

namespace pet {
class Config;
}
namespace pet::media {
class DecodeFanoutHub;
}
namespace pet::overlay {
class SessionWatcher;
}

namespace pet::app {

class OverlayInstanceGate;

inline constexpr int AUTOSTART_CHECK_DELAY_MS = 3500;
inline constexpr int AGENT_HOST_DELAY_MS = 4000;
inline constexpr int SELF_TALK_PRECACHE_DELAY_MS = 9000;
inline constexpr int MUSIC_PLAYER_WARM_DELAY_MS = 2500;
inline constexpr int NOTICE_BUBBLE_MS = 9000;
// Bounds of the quit steps that wait: the chat memory's pending hits, and
// the chat-session writers' last writes.
inline constexpr double QUIT_MEMORY_FLUSH_S = 2.0;
inline constexpr double QUIT_MEMORY_EXTRACTION_S = 2.0;
inline constexpr double QUIT_SESSION_WRITERS_S = 10.0;

// What the shell is built with. Empty members take the product's defaults;
// tests replace them to observe the order or to fail a library.
struct AppShellDeps {
    std::shared_ptr<AppServices> services;
    std::function<std::unique_ptr<OverlayShellPort>(AppShell&)> make_overlay_shell;
    std::function<std::unique_ptr<PetWindowPort>(PetInstance&, media::ClipLibrary&)>
        make_pet_window;
    LibraryFactory make_library;
    // Runs `step` once after `delay_ms` on the GUI thread.
    std::function<void(int delay_ms, std::function<void()> step)> schedule;
    std::function<bool()> popup_active;
    // Told each construction, start, quit and session-end step by name, in
    // order.
    std::function<void(std::string_view step)> trace;
};

class AppShell {
  public:
    // Throws when slot 0's profile migration fails for a reason other than
    // the profile itself being damaged.
    AppShell(QApplication& app, std::shared_ptr<Config> config, bool enable_chat, int slot,
             OverlayInstanceGate& gate, AppShellDeps deps = {});
    ~AppShell();
    AppShell(const AppShell&) = delete;
    AppShell& operator=(const AppShell&) = delete;

    // Throws on a start-up failure; main reports it and ends with 1.
    void start();

    bool enable_chat() const { return enable_chat_; }
    void set_enable_chat(bool on) { enable_chat_ = on; }
    bool chat_build_capable() const { return chat_build_capable_; }
    // The main instance's slot.
    int slot_id() const;
    bool overlay_topology() const { return overlay_; }
    const std::shared_ptr<Config>& config() const { return config_; }
    PetInstance& instance() const { return *instances_.front(); }
    const std::vector<std::unique_ptr<PetInstance>>& instances() const { return instances_; }
    // The main window, else the overlay shell, else the placeholder host
    // (made once and kept).
    PetHost& win();
    OverlayShellPort* overlay_shell() const { return overlay_shell_.get(); }
    // Where the process-wide services present, asked afresh at each call:
    // the overlay shell alone, else each pet window that exists.
    std::vector<PresentationTarget*> presentation_targets() const;
    media::DecodeFanoutHub& decode_hub() const { return *decode_hub_; }
    AppServices& services() const { return *deps_.services; }
    const AppShellDeps& deps() const { return deps_; }
    bool has_tray() const;

    bool slot0_profile_unusable() const { return slot0_profile_unusable_; }
    const std::string& slot0_profile_diagnosis() const { return slot0_profile_diagnosis_; }
    const std::vector<int>& active_pet_slots() const { return active_pet_slots_; }

    // Writes the active set after an explicit user action (the one thing
    // allowed to replace an untrusted file); false, logged and told, when
    // the write failed.
    bool save_active_set(const std::string& action);
    // Makes a refused slot-0 restore visible; true when something reached
    // the screen.
    bool notify_slot0_profile_unusable(const std::string& action);
    // Builds the main window, retrying once with the default character when
    // the configured one has no assets.
    void create_ui_with_character_fallback(const std::string& character_id);
    void schedule_music_player_warm();
    // The user's pet-count actions. The overlay shell owns spawning in its
    // topology; the legacy topology shows slot 0 alone, so spawning only
    // restores a closed slot 0 and there is never a spawned pet to clear.
    void spawn_pet();
    void clear_spawned_pets();
    // Closes the pet without quitting; the process stays reachable through
    // the empty-pet tray.
    void on_window_exit_requested(PetInstance& instance);
    // The close gate of the pet's in-process settings window: true when
    // the close may go on.
    bool settings_window_releasable(PetInstance& instance);
    bool release_settings_windows();
    // The user's explicit quit, through the settings windows' close gate.
    // Session end and internal quits never pass here.
    void request_app_quit();

    // The quit steps: run once from aboutToQuit, before every other quit
    // handler. Each step is isolated: one that throws is logged and the
    // next runs. Every wait in them is bounded. The media workers are
    // joined by a handler of their own, after the overlay shell's.
    void on_about_to_quit();
    // A save request of the session manager, which may come without any
    // end: saves positions only, and the pet goes on.
    void prepare_session_end();
    // The session-end steps, after the decoder gate closed: release the
    // single-instance gate and stop every clip. They save nothing, write no
    // file and start no process.
    void on_session_end();

    // After config.json changed elsewhere (and was reloaded): every part
    // that reads the configuration re-reads it, in a fixed order. Each step
    // is isolated like a quit step.
    void apply_external_config_change();

    bool quitting() const { return quitting_; }
    // The desktop session ended outside an ordinary quit: no process may be
    // started any more.
    bool session_end_done() const { return session_end_done_; }
    overlay::SessionWatcher* session_watcher() const { return session_watcher_; }

  private:
    void step(std::string_view name) const;
    void create_reminder_services();
    void migrate_slot0();
    void mark_slot0_profile_unusable(std::string_view status, const std::string& reason,
                                     const std::string& profile_path);
    void load_active_pet_slots();
    void start_overlay();
    void start_legacy();
    void arm_delayed_steps();
    void announce_slot0_profile_problem();
    void install_session_watcher();
    // The last quit handler of the shell: joins the media workers.
    void connect_worker_join();
    // Runs one quit or session-end step; an error is logged with
    // `failure_log` (at debug level when `quiet`) and swallowed.
    void isolated(std::string_view name, const char* failure_log, const std::function<void()>& work,
                  bool quiet = false) const;
    void mark_session_ending();
    void release_overlay_gate();
    void quit_window_steps(PetInstance& instance);
    void join_workers();
    void notify_active_set_write_failed(const std::string& action, const std::string& path);
    // Offers a notice bubble to the overlay shell, then the main window;
    // true at the first that shows it.
    bool offer_bubble(const std::string& text, const char* failure_log);

    QApplication& app_;
    // Receiver of the quit hook and of the delayed steps: they go with the
    // shell.
    std::unique_ptr<QObject> context_;
    std::shared_ptr<Config> config_;
    OverlayInstanceGate& overlay_gate_;
    AppShellDeps deps_;
    bool chat_build_capable_;
    bool enable_chat_;
    int slot_;
    bool overlay_;
    bool about_to_quit_connected_ = false;
    bool worker_join_connected_ = false;
    bool quitting_ = false;
    bool plain_about_to_quit_ = false;
    bool session_end_done_ = false;
    // Owned by context_.
    overlay::SessionWatcher* session_watcher_ = nullptr;
    bool slot0_profile_unusable_ = false;
    std::string slot0_profile_diagnosis_;
    std::vector<int> active_pet_slots_;
    std::unique_ptr<media::DecodeFanoutHub> decode_hub_;
    std::vector<std::unique_ptr<PetInstance>> instances_;
    std::unique_ptr<OverlayShellPort> overlay_shell_;
    std::unique_ptr<EmptyPetHost> empty_pet_host_;
};

}  // namespace pet::app
