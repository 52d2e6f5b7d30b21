// The agent host started together with the pet when the user wants it, and
// stopped again when the link to it is switched off or the pet quits — but
// only a host this process started itself. Finding the host's command can
// take seconds, so starting and stopping run on worker threads; they read
// the wishes through flags the GUI thread keeps up to date, never the
// configuration itself.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sys/types.h>

#include "pet/app/app_services.h"

namespace pet {
class NamedThread;
}

namespace pet::app {

inline constexpr double AGENT_HOST_QUIT_JOIN_S = 3.0;

// Starts and stops the agent host's processes.
class HarnessLauncher {
  public:
    virtual ~HarnessLauncher() = default;
    struct Outcome {
        // "already", "started", "aborted", "not-found", "unsupported" or
        // "error".
        std::string status;
        std::string detail;
    };
    // `cancelled` is asked after the slow command search and before any
    // process starts. "auto" means "service".
    virtual Outcome launch(const std::string& target, const std::function<bool()>& cancelled) = 0;
    // Ends only the processes it started itself that still look like the
    // host; the ids it ended.
    virtual std::vector<pid_t> stop_self_launched() = 0;
};

// Read on the GUI thread whenever the shell asks.
struct AgentHostWishes {
    // Module agent_link active and `agent_link.kyv` on.
    bool link_wanted = false;
    // Module system_tools active and `harness_autostart` on.
    bool autostart = false;
    std::string target = "auto";
};

class AgentHostAutostart final : public AgentHostPort {
  public:
    AgentHostAutostart(std::shared_ptr<HarnessLauncher> launcher,
                       std::function<AgentHostWishes()> wishes);
    // Joins its workers within their bound.
    ~AgentHostAutostart() override;
    AgentHostAutostart(const AgentHostAutostart&) = delete;
    AgentHostAutostart& operator=(const AgentHostAutostart&) = delete;

    void maybe_autostart_harness() override;
    void stop_own() override;
    void config_changed() override;
    void session_ending() override;
    // Waits for the workers; true when all ended.
    bool join(double bound_s);

  private:
    struct Shared;
    void refresh();
    void run(const char* name, std::function<void()> body);

    std::function<AgentHostWishes()> wishes_;
    std::shared_ptr<Shared> shared_;
    bool autostart_tried_ = false;
    std::vector<std::unique_ptr<NamedThread>> workers_;
};

}  // namespace pet::app
