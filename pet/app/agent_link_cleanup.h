// The uninstall cleanup's view of the agent links: whether another
// installation still uses a link, and the removal of Claude Code's hooks.
#pragma once

#include "pet/app/uninstall_cleanup.h"

namespace pet::app {

class AgentLinkCleanup : public AgentLinkCleanupPort {
  public:
    bool other_instances_use_agent(const ConfigView& config, std::string_view agent_key) override;
    bool uninstall_hooks() override;
};

}  // namespace pet::app
