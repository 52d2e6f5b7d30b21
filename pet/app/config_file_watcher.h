// Notices changes of config.json made elsewhere (the settings process, or a
// save of this process) and re-applies the configuration once they settle:
// several writes within the debounce give one reload, after the last.
// The folder is watched as well as the file, because a save replaces the
// file and a watch on the replaced path is dropped.
#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <optional>

#include "pet/app/app_services.h"
#include "pet/base/file_signature.h"

namespace pet::app {

inline constexpr int CONFIG_RELOAD_DEBOUNCE_MS = 300;

class ConfigFileWatcher final : public QObject, public ConfigWatcherPort {
  public:
    // `reload_and_apply` reloads the configuration and runs the re-apply
    // chain; an exception there is logged and the change is not retried.
    ConfigFileWatcher(std::filesystem::path data_dir, std::function<void()> reload_and_apply,
                      int debounce_ms = CONFIG_RELOAD_DEBOUNCE_MS);
    ~ConfigFileWatcher() override;

    // Idempotent.
    void install() override;
    void teardown() override;

    bool installed() const { return watcher_ != nullptr; }
    int reloads() const { return reloads_; }

  private:
    std::filesystem::path config_path() const;
    void watch_file();
    void on_file_changed(const QString& path);
    void on_directory_changed();
    void reload_if_changed();
    void reload();

    std::filesystem::path data_dir_;
    std::function<void()> reload_and_apply_;
    QFileSystemWatcher* watcher_ = nullptr;
    QTimer reload_timer_;
    std::optional<FileSignature> last_applied_;
    int reloads_ = 0;
};

}  // namespace pet::app
