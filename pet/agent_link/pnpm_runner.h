// Runs pnpm in a host profile: the command found by discovery (a JS entry
// through `node`, or a program), each child with the widened search path,
// its output captured and read as UTF-8, bounded in time. Installing pnpm
// through npm downloads code, so it happens only when the caller's
// confirmation says yes; without one it never happens.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pet/agent_link/pnpm_discovery.h"

namespace pet::agent_link {

class HostProfiles;

inline constexpr double PACKAGE_MANAGER_LIMIT_S = 300.0;
inline constexpr int MISSING_TOOL_EXIT_CODE = 127;

extern const char* const PNPM_MISSING_HINT;
extern const char* const NODE_MISSING_TEXT;
// The question put to the user before npm downloads pnpm: it says that
// code comes from the network and is installed for every project.
extern const char* const PNPM_DOWNLOAD_QUESTION;

struct PnpmResult {
    int exit_code = -1;
    // Standard output followed by standard error.
    std::string output;
    // The dependency specs repaired before a retry.
    std::vector<std::string> repairs;
};

class PnpmRunner {
  public:
    // Asked at most once per runner, before npm downloads pnpm.
    using ConfirmDownload = std::function<bool()>;

    explicit PnpmRunner(NodeToolset tools, ConfirmDownload confirm_download = {},
                        double limit_s = PACKAGE_MANAGER_LIMIT_S);

    const NodeToolset& tools() const { return tools_; }

    // find_pnpm_cli, else (once, when confirmed) `npm install -g pnpm` and
    // a second search.
    std::optional<std::filesystem::path> pnpm_cli() const;
    // The argument vector that starts pnpm; nothing when there is no pnpm
    // or a JS entry finds no node.
    std::optional<std::vector<std::string>> pnpm_command() const;

    // 127 with the reason when there is no command; -1 with the reason when
    // the child cannot start or overruns the bound.
    PnpmResult run(const std::filesystem::path& profile,
                   const std::vector<std::string>& arguments) const;
    // A failed run is retried once after the plug-in's dangling dependency
    // path was repaired.
    PnpmResult run_repairing_specs(const HostProfiles& profiles,
                                   const std::filesystem::path& profile,
                                   const std::vector<std::string>& arguments) const;

  private:
    NodeToolset tools_;
    ConfirmDownload confirm_download_;
    double limit_s_;
    // A runner serves one operation on one thread.
    mutable bool download_asked_ = false;
};

}  // namespace pet::agent_link
