// A user's own agent: any program that appends event lines of the unified
// shape to a file the user named. The file's folder is never created: a
// missing file simply gives no lines until it exists.
#pragma once

#include <filesystem>

#include "pet/agent_link/base_agent_monitor.h"

namespace pet::agent_link {

class CustomAgentMonitor final : public BaseAgentMonitor {
    Q_OBJECT

  public:
    // `events_path` as configured; a leading "~" is the home directory.
    CustomAgentMonitor(QString agent_key, std::filesystem::path config_dir,
                       const QString& events_path, QObject* parent = nullptr);
    ~CustomAgentMonitor() override;

    bool start() override;
};

// The configured path with a leading "~" expanded.
std::filesystem::path expand_home(const QString& path);

}  // namespace pet::agent_link
