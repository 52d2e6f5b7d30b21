// Puts the pet's bridge plug-in into every profile of the agent host and
// takes it out again, and refreshes profiles whose link points to another
// copy of the program. Each profile's package-manager run and manifest edit
// happen under a lock file in that profile, so that a start-up self-check
// and an install, or two pet builds sharing the profiles, never work on
// one profile at once. Calls block for up to minutes (pnpm): never on the
// GUI thread.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pet/agent_link/host_profiles.h"
#include "pet/agent_link/pnpm_runner.h"
#include "pet/base/named_thread.h"

namespace pet::agent_link {

// The plug-in the program ships: integrations/kyv-pet-bridge beside the
// program's data, else in its source tree; nothing when neither holds a
// package.json.
std::optional<std::filesystem::path> bundled_plugin_dir();

struct BridgeSetup {
    std::filesystem::path profile_home;
    std::optional<std::filesystem::path> plugin_dir;
    NodeToolset tools;
    // Asked before npm downloads pnpm; none never downloads it.
    PnpmRunner::ConfirmDownload confirm_pnpm_download;
    FileWriter write_file = replace_file_keeping_mode;
    double run_limit_s = PACKAGE_MANAGER_LIMIT_S;

    // The host's home, the shipped plug-in and this process's tools.
    static BridgeSetup from_process();
};

struct BridgeInstallResult {
    bool ok = false;
    std::string message;
};

struct StaleLink {
    std::string profile;
    std::string spec;
    bool operator==(const StaleLink&) const = default;
};

class KyvBridgeInstaller {
  public:
    explicit KyvBridgeInstaller(BridgeSetup setup);

    // Profiles listing the plug-in by a local path that is gone or is
    // another, older copy than the shipped one. A registry version is left
    // alone, and so is a link to an equal or newer copy: another build of
    // the pet made it and would only make it again.
    std::vector<StaleLink> bridge_link_stale() const;
    // Re-adds the shipped plug-in to the stale profiles (never to one that
    // lacks it); their names.
    std::vector<std::string> refresh_stale_bridge_links() const;
    // Adds the plug-in to every profile, making the default "web" profile
    // when there is none. Profiles that succeeded keep it when others fail.
    BridgeInstallResult install_bridge() const;
    // True when every profile that listed the plug-in is clean of it; works
    // without pnpm too, by hand, since the uninstaller is about to delete
    // the folder the link points to.
    bool uninstall_bridge() const;

  private:
    BridgeSetup setup_;
    HostProfiles profiles_;
};

// The removal the installer's cleanup runs, with this process's setup.
bool uninstall_bridge_for_cleanup();

// The start-up self-check: refreshes stale links once, on the thread
// "kyv-bridge-link-check", however often it is scheduled; it only logs.
class BridgeLinkSelfCheck {
  public:
    using MakeInstaller = std::function<KyvBridgeInstaller()>;
    explicit BridgeLinkSelfCheck(MakeInstaller make = {});

    // True when this call started the check.
    bool schedule();
    // Waits at most `seconds` for a started check; true once it has ended.
    bool join_for(double seconds);

  private:
    MakeInstaller make_;
    NamedThread thread_{"kyv-bridge-link-check"};
    bool started_ = false;
};

}  // namespace pet::agent_link
