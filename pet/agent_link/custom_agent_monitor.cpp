#include "pet/agent_link/custom_agent_monitor.h"

#include <QDir>

#include "pet/base/logging.h"

namespace pet::agent_link {

std::filesystem::path expand_home(const QString& path) {
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/"))) {
        return std::filesystem::path((QDir::homePath() + path.mid(1)).toStdString());
    }
    return std::filesystem::path(path.toStdString());
}

CustomAgentMonitor::CustomAgentMonitor(QString agent_key, std::filesystem::path config_dir,
                                       const QString& events_path, QObject* parent)
    : BaseAgentMonitor(std::move(agent_key), std::move(config_dir), parent) {
    const std::filesystem::path file = expand_home(events_path);
    set_events_location(file.parent_path(), file);
    set_mkdir_on_start(false);
}

CustomAgentMonitor::~CustomAgentMonitor() {
    retire_worker();
}

bool CustomAgentMonitor::start() {
    if (!BaseAgentMonitor::start()) {
        return false;
    }
    log::info(QStringLiteral("Agent 监视器 [%1] 已启动 (%2)")
                  .arg(agent_key(), QString::fromStdString(events_file().string()))
                  .toStdString());
    return true;
}

}  // namespace pet::agent_link
