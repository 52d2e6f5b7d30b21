// The settings process: the one settings window on its own, holding the
// settings lock for as long as the window is open so that the pet sees
// "already open" and does not start a second one.
#pragma once

#include <QtCore/QLockFile>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace pet {
class ConfigView;
}
namespace pet::settings {
class ModernSettingsDialog;
}

namespace pet::app {

// The lock a settings process holds, with the same path and stale time the
// pet probes.
std::unique_ptr<QLockFile> settings_process_lock(const std::filesystem::path& data_dir);

// Opens the window for the pet `identity` ("" is the main pet) on `page`
// (blank: the first page) and runs until it closes. 0 when it ran; 3 when
// another settings window holds the lock.
int run_settings_window(int& argc, char** argv, const std::string& identity,
                        const std::string& page);

inline constexpr int SETTINGS_ALREADY_OPEN_EXIT_CODE = 3;

// The settings window inside the pet process, over the pet's configuration
// view, on `page` (blank: the first page); not yet shown.
pet::settings::ModernSettingsDialog* in_process_settings_window(
    std::shared_ptr<pet::ConfigView> config, const std::optional<std::string>& page);

}  // namespace pet::app
