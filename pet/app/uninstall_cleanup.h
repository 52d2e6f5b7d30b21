// What the installer runs when the program is removed (--uninstall-cleanup):
// this variant's autostart entry goes, and the agent hooks and the agent
// host's bridge plug-in go too unless another installation still uses them,
// since every installation shares them. The result is printed for the
// installer, appended to a log in the data folder, and told by the exit
// code: 0 when every step was done or skipped, else 1.
#pragma once

#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pet {
class ConfigView;
}

namespace pet::app {

inline constexpr const char* UNINSTALL_RESULT_LOG_NAME = "uninstall-cleanup.log";

// The links to coding agents, which this cleanup only asks.
class AgentLinkCleanupPort {
  public:
    virtual ~AgentLinkCleanupPort() = default;
    // Whether another installation's configuration switches `agent_key`
    // ("claude" or "kyv") on.
    virtual bool other_instances_use_agent(const ConfigView&, std::string_view /*agent_key*/) {
        return false;
    }
    // This build never adds hooks or the bridge plug-in, so there is
    // nothing of its own to remove.
    virtual bool uninstall_hooks() { return true; }
    virtual bool uninstall_bridge() { return true; }
};

enum class StepOutcome { Done, Failed, Skipped };

struct UninstallStep {
    std::string name;
    StepOutcome outcome;
};

struct UninstallResult {
    std::vector<UninstallStep> steps;
    // The cleanup itself failed: kind and message.
    std::optional<std::string> error;

    std::vector<std::string> failed_steps() const;
    int exit_code() const;
};

struct UninstallDeps {
    // Throws when the configuration cannot be loaded.
    std::function<std::shared_ptr<ConfigView>()> load_config;
    std::function<bool()> disable_autostart;
    std::shared_ptr<AgentLinkCleanupPort> agents;
    // One result line; shown at once.
    std::function<void(const std::string&)> print;
    std::function<std::time_t()> now;
    long long pid = 0;
};

// The steps autostart, claude_hooks, kyv_bridge in that order; an error
// that escapes a step ends them all and is recorded instead.
UninstallResult run_uninstall_steps(const ConfigView& config, const UninstallDeps& deps);

// The printed lines: the header, the error line, one line per step and the
// conclusion.
std::vector<std::string> uninstall_result_lines(const UninstallResult& result);

// The entry of the process kind; its exit code.
int uninstall_cleanup_main(const UninstallDeps& deps);

// The program's own dependencies: the configuration of the identity in
// KYV_PET_INSTANCE (checked like --instance), the program's autostart,
// standard output.
UninstallDeps program_uninstall_deps();

}  // namespace pet::app
