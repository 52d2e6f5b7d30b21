#include "pet/app/agent_link_cleanup.h"

#include "pet/agent_link/claude_code_monitor.h"
#include "pet/agent_link/other_instances.h"
#include "pet/config/config_view.h"

namespace pet::app {

bool AgentLinkCleanup::other_instances_use_agent(const ConfigView& config,
                                                 std::string_view agent_key) {
    return agent_link::other_instances_use_agent(config.dir(), config.path(), agent_key);
}

bool AgentLinkCleanup::uninstall_hooks() {
    return agent_link::ClaudeCodeMonitor::uninstall_hooks();
}

}  // namespace pet::app
