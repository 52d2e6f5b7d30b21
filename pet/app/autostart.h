// Starting the pet at login. The system's own entry is the single truth:
// whether autostart is on is always asked of the entry, never of a copy in
// the configuration. Each build variant has its own entry, so variants
// installed side by side leave each other's alone.
//
// Linux writes an XDG autostart desktop entry. The Windows Run key and the
// macOS launch agent are kept as the same rules over a registry interface
// and a file, so entries moved between systems read the same.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "pet/app/app_services.h"
#include "pet/menu/menu_services.h"

namespace pet::platform {
class RunKeyRegistry;
}

namespace pet::app {

enum class AutostartSystem { Windows, MacOS, Linux, Other };

AutostartSystem current_autostart_system();

inline constexpr const char* RUN_KEY = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr std::array<const char*, 5> KNOWN_VALUE_NAMES = {
    "kyv-pet-standalone", "kyv-pet-standalone-webm", "kyv-pet-standalone-webm-chat",
    "kyv-pet-standalone-gif", "kyv-pet-standalone-gif-chat"};
inline constexpr const char* PLIST_BASE_LABEL = "com.tavenor.kyv-pet-standalone";

// The base label for the shared data folder name, else base + "." + name.
std::string autostart_label(std::string_view dir_name);
// cmd /c start "" /D "<folder>" "<program>" --slot 0
std::string run_key_command(const std::filesystem::path& program);
// Contains "cmd /c start", in any letter case.
bool run_key_command_current(std::string_view command);
// A command is alive when it is non-empty and every double-quoted,
// non-blank part of it names a path that exists.
bool run_key_command_alive(std::string_view command,
                           const std::function<bool(const std::filesystem::path&)>& exists);
std::string launch_agent_plist(std::string_view label, const std::filesystem::path& program);

struct AutostartSetup {
    AutostartSystem system = current_autostart_system();
    // The data folder name of this build variant.
    std::string dir_name;
    // Fully resolved.
    std::filesystem::path program;
    // The user's home folder (macOS launch agents).
    std::filesystem::path home;
    // The Linux entry's folder; read when an entry is touched.
    std::function<std::filesystem::path()> xdg_dir;
    std::shared_ptr<platform::RunKeyRegistry> registry;
    std::function<bool(const std::filesystem::path&)> path_exists;
};

class Autostart {
  public:
    explicit Autostart(AutostartSetup setup);

    // Whether this variant's entry exists. A Run value of the older direct
    // form is rewritten to the current one on the way.
    bool is_enabled();
    // Writes the entry and checks that it is there.
    bool enable();
    // Removes this variant's entry; a missing entry is fine.
    bool disable();
    bool set_enabled(bool on) { return on ? enable() : disable(); }
    // Removes the Run values of every known variant whose command points
    // to a path that is gone; how many were removed. Only Windows keeps
    // such values.
    int cleanup_stale_entries();

    std::filesystem::path entry_file() const;

  private:
    AutostartSetup setup_;
    std::string label_;
};

// The entry of this program for this user: the running program file, the
// data folder name of this build, the system's registry.
std::shared_ptr<Autostart> make_program_autostart();

// One autostart serves the shell's port and the menus' port alike.
class AutostartPorts final : public AutostartPort, public pet::menu::AutostartPort {
  public:
    explicit AutostartPorts(std::shared_ptr<Autostart> autostart)
        : autostart_(std::move(autostart)) {}
    bool entry_exists() const override { return autostart_->is_enabled(); }
    bool write(bool on) override { return autostart_->set_enabled(on); }
    bool is_enabled() override { return autostart_->is_enabled(); }
    bool set_enabled(bool on) override { return autostart_->set_enabled(on); }

  private:
    std::shared_ptr<Autostart> autostart_;
};

}  // namespace pet::app
