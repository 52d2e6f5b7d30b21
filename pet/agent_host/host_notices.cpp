#include "pet/agent_host/host_notices.h"

namespace pet::agent_host {

namespace {

HostNotice bubble(const char* text) {
    return {HostNotice::Kind::bubble, {}, QString::fromUtf8(text)};
}

HostNotice box(HostNotice::Kind kind, const char* title, const QString& text) {
    return {kind, QString::fromUtf8(title), text};
}

}  // namespace

HostNotice notice_for(const LaunchResult& result) {
    const bool desktop = result.info == "desktop";
    switch (result.status) {
        case LaunchStatus::started:
            return bubble(desktop ? "正在启动 Lorvane 桌面端……"
                                  : "正在后台启动 kyv web（首次运行需下载组件，可能要几分钟），"
                                    "就绪后会自动打开浏览器……");
        case LaunchStatus::already:
            // The browser was sent there when it was wanted.
            return desktop ? bubble("Lorvane 桌面端已在运行。") : HostNotice{};
        case LaunchStatus::aborted:
            return {};
        case LaunchStatus::unsupported:
            return box(HostNotice::Kind::warning_box, "启动 Lorvane",
                       QString::fromUtf8("当前系统暂不支持自动拉起桌面端界面（本版本仅 Windows "
                                         "支持）。\n请改用「启动 kyv web 界面」。"));
        case LaunchStatus::not_found:
            return box(HostNotice::Kind::warning_box, "启动 Lorvane",
                       QString::fromUtf8(
                           desktop ? "未检测到 Lorvane 桌面端安装。\n可先装桌面端，或改用「启动 "
                                     "kyv web 界面」。"
                                   : "未找到 kyv 命令。请先安装 Node.js 后执行：\nnpm install -g "
                                     "@quorvel/kyv\n或直接使用：npx @quorvel/kyv web"));
        case LaunchStatus::error:
            break;
    }
    return failure_notice(QString::fromStdString(result.info));
}

HostNotice notice_for(const StopResult& result) {
    switch (result.status) {
        case StopStatus::stopped:
            return {HostNotice::Kind::bubble,
                    {},
                    result.info.empty() ? QString::fromUtf8("已停止 Lorvane 服务。")
                                        : QString::fromStdString(result.info)};
        case StopStatus::not_running:
            return bubble("本机没有在运行的 Lorvane 服务。");
        case StopStatus::not_ours:
            return box(
                HostNotice::Kind::warning_box, "停止 Lorvane",
                QString::fromUtf8("端口被一个不是 kyv 的进程占用，为避免误杀已放弃操作。\n\n") +
                    QString::fromStdString(result.info));
        case StopStatus::error:
            break;
    }
    return failure_notice(QString::fromStdString(result.info));
}

HostNotice failure_notice(const QString& text) {
    return {HostNotice::Kind::critical_box, QStringLiteral("Lorvane"),
            QString::fromUtf8("操作失败：") + text};
}

StopQuestion stop_question(const std::optional<HostProcess>& found, bool restart) {
    const QString verb = QString::fromUtf8(restart ? "重启" : "停止");
    StopQuestion question;
    question.title = verb + QStringLiteral(" Lorvane");
    question.text = QString::fromUtf8("确认") + verb + QString::fromUtf8(" Lorvane 服务？");
    question.confirm_label = QString::fromUtf8("确认") + verb;
    if (!found) {
        question.informative =
            QString::fromUtf8("当前没有检测到正在运行的 Lorvane 服务。") +
            QString::fromUtf8(restart ? "\n仍要继续吗？将继续直接启动一个新的服务。"
                                      : "\n无需停止。");
        return question;
    }
    const QString command = found->command_line.empty()
                                ? QString::fromUtf8("（读不到命令行，已按端口与进程核验）")
                                : QString::fromStdString(found->command_line);
    question.informative = QString::fromUtf8("将要终止 kyv web 服务：\n  端口 ") +
                           QString::number(found->port) + QString::fromUtf8("\u3000进程 PID ") +
                           QString::number(found->pid) + QStringLiteral("\n  ") + command +
                           QString::fromUtf8("\n\n若这是你自己在终端里跑着的实例，也会一并结束。");
    return question;
}

}  // namespace pet::agent_host
