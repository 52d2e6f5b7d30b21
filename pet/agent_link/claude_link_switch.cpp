#include "pet/agent_link/claude_link_switch.h"

#include <QtWidgets/QWidget>

#include "pet/agent_link/claude_code_monitor.h"
#include "pet/agent_link/other_instances.h"
#include "pet/base/logging.h"
#include "pet/config/config_view.h"
#include "pet/dialogs/dialog_presenter.h"

namespace pet::agent_link {
namespace {

const QString TITLE = QStringLiteral("开启 Claude Code 联动");

bool user_agrees(QWidget* parent) {
    dialogs::MessageBoxRequest request;
    request.parent = parent;
    request.icon = dialogs::BoxIcon::question;
    request.title = TITLE;
    request.text = QStringLiteral(
        "开启联动需要在 ~/.claude/settings.json 中配置事件 hooks，\n"
        "用于在 Agent 干活时同步通知桌宠播放对应动作。\n"
        "\n"
        "是否允许注入 hooks 配置？（关闭联动时会自动移除）");
    request.buttons = {{QStringLiteral("是"), dialogs::ButtonRole::accept},
                       {QStringLiteral("否"), dialogs::ButtonRole::reject}};
    // Nothing is written to the user's file on a stray Enter.
    request.default_button = 1;
    request.escape_button = 1;
    return dialogs::dialog_presenter().ask(request) == 0;
}

}  // namespace

bool install_claude_link(QWidget* parent, const std::filesystem::path& events_file) {
    if (!user_agrees(parent)) {
        return false;
    }
    if (ClaudeCodeMonitor::install_hooks(events_file)) {
        return true;
    }
    dialogs::inform(parent, dialogs::BoxIcon::warning, TITLE,
                    QStringLiteral("hooks 配置写入失败，联动未开启。\n可查看日志了解详情。"));
    return false;
}

bool remove_claude_link(const ConfigView& cfg) {
    if (other_instances_use_agent(cfg.dir(), cfg.path(), "claude")) {
        log::info("其他实例仍在使用 Claude 联动，保留 hooks");
        return true;
    }
    if (ClaudeCodeMonitor::uninstall_hooks()) {
        return true;
    }
    log::warning("Claude Code hooks 卸载未完全成功，settings.json 中可能仍有桌宠的 hooks");
    return false;
}

}  // namespace pet::agent_link
