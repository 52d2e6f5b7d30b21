// Notices changes of config.json made elsewhere (the settings process, or a
// save of this process) and re-applies the configuration once they settle:
// several writes within the debounce give one reload, after the last.
// The changes come from the configuration folder's one watch.
#pragma once

#include <QObject>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "pet/app/app_services.h"
#include "pet/app/config_folder_watch.h"
#include "pet/base/file_signature.h"

namespace pet::app {

inline constexpr int CONFIG_RELOAD_DEBOUNCE_MS = 300;

class ConfigFileWatcher final : public QObject, public ConfigWatcherPort {
  public:
    // `reload_and_apply` reloads the configuration and runs the re-apply
    // chain; an exception there is logged and the change is not retried.
    ConfigFileWatcher(std::shared_ptr<ConfigFolderWatch> folder,
                      std::function<void()> reload_and_apply,
                      int debounce_ms = CONFIG_RELOAD_DEBOUNCE_MS);
    ~ConfigFileWatcher() override;

    // Idempotent.
    void install() override;
    void teardown() override;

    bool installed() const { return installed_; }
    int reloads() const { return reloads_; }

  private:
    std::filesystem::path config_path() const;
    void reload_if_changed();
    void reload();

    std::shared_ptr<ConfigFolderWatch> folder_;
    std::function<void()> reload_and_apply_;
    bool installed_ = false;
    QTimer reload_timer_;
    std::optional<FileSignature> last_applied_;
    int reloads_ = 0;
};

}  // namespace pet::app
