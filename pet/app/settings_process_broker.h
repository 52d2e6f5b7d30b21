// The pet process's side of the separate settings process: whether a
// settings request goes there, starting it detached with its command line
// and environment, knowing whether one lives (its lock in the data folder),
// and telling the user when a settings window is already open. The two
// processes share only files.
#pragma once

#include <QObject>
#include <QPointer>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "pet/app/app_services.h"

namespace pet::settings {
class ModernSettingsDialog;
}

namespace pet::app {

inline constexpr const char* SETTINGS_LOCK_FILE = "settings.lock";
inline constexpr int SETTINGS_LOCK_STALE_MS = 30000;
// Before the new settings process has taken its lock.
inline constexpr double SETTINGS_LAUNCH_PENDING_S = 5.0;
inline constexpr int SETTINGS_WATCH_MS = 3000;

// How a settings process is started; true when it started.
struct SettingsLaunch {
    QString program;
    QStringList arguments;
    QString working_directory;
    QProcessEnvironment environment;
};

struct SettingsBrokerDeps {
    std::filesystem::path data_dir;
    // The program's own executable; empty when unknown.
    QString program;
    std::function<bool()> isolation_enabled = [] { return true; };
    std::function<bool()> notifications_enabled = [] { return true; };
    // A desktop notification; throws when it could not be shown.
    std::function<void(const std::string& title, const std::string& text)> notify;
    std::function<bool(const SettingsLaunch&)> start_detached;
    std::function<double()> monotonic_seconds;
    // The base environment of the child (this process's by default).
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    std::string topology = "overlay";
    std::optional<std::string> feature_snapshot;
    // While a settings child lives, bubbles of the pets are suppressed.
    std::function<void(bool active)> on_child_active;
    // The external-change chain, after the in-process window closed.
    std::function<void()> apply_external_change;
    // Whether the configuration folder is watched: the watcher then runs
    // the chain for the window's save itself, after its debounce.
    std::function<bool()> config_watched;
    // Builds the settings window of this process on `page` (blank: the
    // first page); null when none can be built.
    std::function<pet::settings::ModernSettingsDialog*(const std::optional<std::string>& page)>
        make_window;
    // After the in-process window closed, whatever its result.
    std::function<void()> on_window_finished;
};

// The command line of the settings process for a pet identity and page.
QStringList settings_process_arguments(const std::string& identity,
                                       const std::optional<std::string>& page);

class SettingsProcessBroker final : public QObject, public SettingsPort {
  public:
    explicit SettingsProcessBroker(SettingsBrokerDeps deps);

    bool open_process(const std::string& identity, const std::optional<std::string>& page) override;
    bool process_active() const override { return child_active_; }
    bool open_in_process(const std::optional<std::string>& page) override;
    bool close_in_process() override;
    void changed_externally() override;

    // Whether a living settings process holds the lock; a lock left by a
    // dead one is taken over as stale and never blocks.
    bool settings_process_running() const;
    // The 3 s check while a child is believed to live: it covers a settings
    // process that crashed.
    void poll();
    bool watching() const { return watch_timer_.isActive(); }

  private:
    bool launch(const std::string& identity, const std::optional<std::string>& page);
    bool launch_pending() const;
    void mark_child(bool active);
    void notify_already_open(const std::string& requester);

    SettingsBrokerDeps deps_;
    bool child_active_ = false;
    double launch_at_ = 0.0;
    std::optional<std::string> owner_identity_;
    QTimer watch_timer_;
    QPointer<pet::settings::ModernSettingsDialog> window_;
};

}  // namespace pet::app
