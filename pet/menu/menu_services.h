// The services of other subsystems that the menu builders call, one small
// port per subsystem. The program installs the real ports as their
// subsystems land (menu_service_stand_ins.h holds the stand-ins used until
// then); tests install fakes for a scope. GUI thread only, except where a
// port says otherwise.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <QtCore/QString>
#include <QtCore/QStringList>

#include "pet/base/json_dialect.h"

class QWidget;

namespace pet::menu {

// The one do-not-disturb state of the process, shared by every pet.
class QuietModePort {
  public:
    virtual ~QuietModePort() = default;
    // A period whose end has passed ends itself here.
    virtual bool manual_active() = 0;
    // "05:09", "1:02:03"; "00:00" when none runs.
    virtual QString remaining_label() = 0;
    // The running period's duration in minutes, 0 when none.
    virtual int started_minutes() = 0;
    // Starts or restarts (replacing the remaining time).
    virtual void start(int minutes) = 0;
    // Whether a period was running; held reminders stay.
    virtual bool end_now() = 0;
    // Nothing while suppression holds or when no period was entered; else
    // the held texts (possibly none), the same until acknowledged.
    virtual std::optional<QStringList> take_report() = 0;
    // Closes the period and empties the held reminders.
    virtual void ack_report() = 0;
};

// The login autostart entry of this build.
class AutostartPort {
  public:
    virtual ~AutostartPort() = default;
    virtual bool is_enabled() = 0;
    // False when the entry could not be written or removed.
    virtual bool set_enabled(bool on) = 0;
};

// The agent host launcher: returns at once and reports through boxes on
// `parent` and bubbles on the pet whose menu it was.
class AgentHostLauncherPort {
  public:
    using ShowBubble = std::function<bool(const QString& text, int duration_ms)>;
    virtual ~AgentHostLauncherPort() = default;
    virtual void launch_harness_gui(QWidget* parent, ShowBubble show_bubble, const QString& action,
                                    const QString& target) = 0;
};

// The music players and the system media session. All but cached_player
// and warm_cache_async may block for seconds and are called off the GUI
// thread only.
class MusicPlayerPort {
  public:
    enum class Lookup { Found, NotFound, Cold };
    virtual ~MusicPlayerPort() = default;
    // Never scans the disk.
    virtual Lookup cached_player(const std::string& key, const QString& manual_path) = 0;
    // Starts a background search; false when none was started.
    virtual bool warm_cache_async(const std::string& key, const QString& manual_path) = 0;
    // The player's program, empty when not found.
    virtual QString find_player(const std::string& key, const QString& manual_path) = 0;
    // Tells a running player's media session to play.
    virtual bool play_session_for(const QString& exe_name) = 0;
    virtual bool toggle_play_pause() = 0;
    // Starts the program detached, without arguments.
    virtual bool start_player(const QString& program) = 0;
};

// The characters the pet can wear (animation media).
class CharacterCatalogPort {
  public:
    virtual ~CharacterCatalogPort() = default;
    // Built-in first, then those found on disk.
    virtual QStringList available_characters() = 0;
    // The manifest's name, else the id.
    virtual QString display_name(const QString& id) = 0;
};

// Handing other processes' memory back to the system.
class MemoryTrimPort {
  public:
    virtual ~MemoryTrimPort() = default;
    // Whether this system can trim at all; the menu hides the entry when not.
    virtual bool supported() = 0;
    // Starts one pass and returns at once. `on_text` is called exactly once,
    // on the pass's own thread, with what the pet says about it (empty:
    // nothing). `min_size_mb` is the setting as stored.
    virtual void run(const pet::json::Json& min_size_mb, bool skip_foreground,
                     std::function<void(const QString& text)> on_text) = 0;
};

struct MenuServices {
    // Whether a feature module may run in this process.
    std::function<bool(std::string_view feature_id)> is_active;
    std::shared_ptr<QuietModePort> quiet;
    std::shared_ptr<AutostartPort> autostart;
    std::shared_ptr<AgentHostLauncherPort> agent_host;
    // Shared with the background threads of the music entries.
    std::shared_ptr<MusicPlayerPort> music_players;
    std::shared_ptr<CharacterCatalogPort> characters;
    // Shared with the pass's thread.
    std::shared_ptr<MemoryTrimPort> memory_trim;
    // Opens a web address with the desktop's handler; true when opened.
    std::function<bool(const QString& url)> open_url;
    // Seconds between the checks for a freshly started player's session.
    double player_session_poll_seconds = 1.0;
};

// The services in force: those a ScopedMenuServices installed, else the
// program's (stand-ins until installed).
MenuServices& menu_services();
// Replaces the program's services (at start, before any menu opens).
void install_menu_services(MenuServices services);

class ScopedMenuServices {
  public:
    explicit ScopedMenuServices(MenuServices services);
    ~ScopedMenuServices();
    ScopedMenuServices(const ScopedMenuServices&) = delete;
    ScopedMenuServices& operator=(const ScopedMenuServices&) = delete;

  private:
    MenuServices previous_;
};

// Whether the feature module may run (true for a core id).
bool menu_feature_active(std::string_view feature_id);

}  // namespace pet::menu
