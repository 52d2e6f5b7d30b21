// The agent host's launcher as the shell and the menus reach it: one
// launcher per process (its record of what it started is the process's),
// the login start through it, and the menus' "Lorvane" entries.
#pragma once

#include <filesystem>
#include <memory>

#include "pet/agent_host/host_launcher.h"
#include "pet/agent_host/host_menu_actions.h"
#include "pet/app/agent_host_autostart.h"
#include "pet/menu/menu_services.h"

namespace pet::app {

// The process's launcher: this process's environment and home, KYV_PORT
// read now, the probe cache in `data_dir`, the browser opened through the
// desktop's handler on the GUI thread.
std::shared_ptr<agent_host::HostLauncher> make_host_launcher(const std::filesystem::path& data_dir);

// The start at login: never a browser, and never the package runner, which
// would fetch and run unpinned code with nobody watching.
class LoginHarnessLauncher final : public HarnessLauncher {
  public:
    explicit LoginHarnessLauncher(std::shared_ptr<agent_host::HostLauncher> launcher)
        : launcher_(std::move(launcher)) {}
    Outcome launch(const std::string& target, const std::function<bool()>& cancelled) override;
    std::vector<pid_t> stop_self_launched() override;

  private:
    std::shared_ptr<agent_host::HostLauncher> launcher_;
};

class HostMenuPort final : public menu::AgentHostLauncherPort {
  public:
    explicit HostMenuPort(std::shared_ptr<agent_host::HostLauncher> launcher)
        : actions_(std::move(launcher)) {}
    void launch_harness_gui(QWidget* parent, ShowBubble show_bubble, const QString& action,
                            const QString& target) override {
        actions_.launch_harness_gui(parent, std::move(show_bubble), action, target);
    }

  private:
    agent_host::HostMenuActions actions_;
};

}  // namespace pet::app
