#include "pet/settings/settings_save_gate.h"

#include <QtWidgets/QWidget>

#include <exception>

#include "pet/base/logging.h"
#include "pet/config/config_view.h"

namespace pet::settings {

using pet::SaveFailure;
using pet::SaveFailureKind;
using pet::dialogs::BoxButton;
using pet::dialogs::BoxIcon;
using pet::dialogs::ButtonRole;
using pet::dialogs::MessageBoxRequest;

namespace {

std::string config_path_of(const SaveGateHost& host) {
    const auto config = host.gate_config();
    return config ? config->path().string() : std::string();
}

QString qtext(const std::string& text) {
    return QString::fromStdString(text);
}

struct BoxCopy {
    QString title;
    QString text;
};

BoxCopy copy_for(const SaveFailure& failure) {
    switch (failure.kind) {
        case SaveFailureKind::StaleGeneration:
            return {QStringLiteral("设置未保存：这只桌宠已重新生成"),
                    QStringLiteral("这只桌宠已被重新生成（或它的设置已在别处更新），本窗口里的改动"
                                   "属于上一代，没有写入它的档案。")};
        case SaveFailureKind::ProfileUntrusted:
            return {QStringLiteral("保存失败"),
                    QStringLiteral("这只桌宠的设置档案不可信（已损坏或版本不受支持）。为避免覆盖"
                                   "它，未写入这只桌宠的档案。")};
        case SaveFailureKind::InvalidLayout:
            return {QStringLiteral("菜单布局未保存"),
                    QStringLiteral("菜单布局无效，本次改动没有保存：") +
                        (failure.reason.empty() ? QStringLiteral("布局无法解析")
                                                : qtext(failure.reason))};
        case SaveFailureKind::Unknown:
            return {
                QStringLiteral("保存失败"),
                QStringLiteral("保存时出现未预期的错误，改动可能没有完整写入，也可能一项都没写。")};
        case SaveFailureKind::AutostartFailed:
            return {QStringLiteral("开机自启未生效"),
                    QStringLiteral("设置已经保存，但应用「开机自启」时出错：登录项可能没有生效。")};
        case SaveFailureKind::Disk:
            break;
    }
    return {QStringLiteral("保存失败"), QStringLiteral("配置未能写入磁盘，改动可能在重启后丢失。")};
}

QString discard_note(const SaveFailure& failure) {
    if (failure.kind == SaveFailureKind::Unknown) {
        return QStringLiteral(
            "「放弃未保存的改动并关闭」只关窗口、不再写盘：本次是否已有部分写入无法确认。");
    }
    if (failure.kind == SaveFailureKind::AutostartFailed) {
        return QStringLiteral(
            "「放弃未保存的改动并关闭」在这里等于直接关窗口：本次设置已经写入、"
            "不会撤回，只是开机自启仍是没生效的状态。");
    }
    QStringList halves;
    if (failure.slot_written) {
        halves << QStringLiteral("这只桌宠的独立设置");
    }
    if (failure.global_written) {
        halves << QStringLiteral("全局设置");
    }
    if (halves.isEmpty()) {
        return QStringLiteral(
            "「放弃未保存的改动并关闭」只关窗口、不再写盘：本次改动一项都没写入。");
    }
    return QStringLiteral(
               "「放弃未保存的改动并关闭」只关窗口、不再写盘：尚未写入的改动会丢掉，"
               "本次已经写入的部分（") +
           halves.join(QStringLiteral("、")) + QStringLiteral("）不会撤回。");
}

CloseOutcome decide_on_failure(SaveGateHost& host, const SaveFailure& failure) {
    if (!confirm_discard_unsaved(host.gate_parent(), failure)) {
        return CloseOutcome::KeepEditing;
    }
    host.close_decided = true;
    const auto [verified, path] = discard_unsaved_drafts(host);
    if (!verified) {
        notify_discard_unverified(host.gate_parent(), path);
    }
    return CloseOutcome::Discard;
}

CloseOutcome session_end_close(SaveGateHost& host) {
    host.close_decided = true;
    log::info("会话结束：设置窗按最大 best-effort 收口（不弹框、不重试、跳过开机自启收尾）");
    bool saved = false;
    try {
        saved = host.write_config();
    } catch (const std::exception& error) {
        log::warning(std::string("会话结束：关闭设置时保存配置抛出未预期异常: ") + error.what());
    }
    if (saved) {
        log::info("会话结束：设置已写入磁盘（开机自启按新值在下次启动收敛）");
    } else {
        log::warning("会话结束：设置未能写入磁盘，本次不阻塞关机（未保存的改动会丢）");
    }
    return CloseOutcome::Saved;
}

}  // namespace

std::string_view outcome_text(CloseOutcome outcome) {
    switch (outcome) {
        case CloseOutcome::Saved:
            return "saved";
        case CloseOutcome::Discard:
            return "discard";
        case CloseOutcome::KeepEditing:
            return "keep-editing";
    }
    return "saved";
}

CloseOutcome save_before_close(SaveGateHost& host) {
    if (host.close_decided || host.saved_via_button) {
        return CloseOutcome::Saved;
    }
    if (host.session_ending()) {
        return session_end_close(host);
    }
    bool written = false;
    try {
        written = host.write_config();
    } catch (const std::exception& error) {
        log::error(std::string("关闭设置时保存配置失败: ") + error.what());
        return decide_on_failure(host, SaveFailure{.kind = SaveFailureKind::Unknown,
                                                   .status = std::nullopt,
                                                   .reason = "保存过程中抛出未预期异常",
                                                   .path = config_path_of(host)});
    }
    if (!written) {
        return decide_on_failure(host, failure_of(host));
    }
    try {
        host.apply_autostart();
    } catch (const std::exception& error) {
        log::error(std::string("关闭设置时应用开机自启失败: ") + error.what());
        return decide_on_failure(
            host, SaveFailure{.kind = SaveFailureKind::AutostartFailed,
                              .status = std::nullopt,
                              .reason = "设置已写入磁盘，但应用「开机自启」时抛出未预期异常",
                              .path = config_path_of(host)});
    }
    host.close_decided = true;
    return CloseOutcome::Saved;
}

SaveFailure layout_failure(const std::vector<std::string>& diagnostics) {
    std::string reason;
    for (const std::string& line : diagnostics) {
        reason += (reason.empty() ? "" : "、") + line;
    }
    return SaveFailure{.kind = SaveFailureKind::InvalidLayout,
                       .status = std::nullopt,
                       .reason = reason.empty() ? "布局无法解析" : reason,
                       .path = {}};
}

SaveFailure failure_of(const SaveGateHost& host) {
    if (const auto& own = host.write_failure()) {
        return *own;
    }
    if (const auto routed = pet::save_failure_of(host.gate_config())) {
        return *routed;
    }
    return SaveFailure{.kind = SaveFailureKind::Disk,
                       .status = std::nullopt,
                       .reason = "配置未能写入磁盘",
                       .path = config_path_of(host)};
}

SaveFailureBox build_save_failure_box(QWidget* parent, const SaveFailure& failure) {
    const BoxCopy copy = copy_for(failure);
    QStringList paragraphs;
    if (failure.kind == SaveFailureKind::StaleGeneration) {
        paragraphs << QStringLiteral(
            "关闭本窗口后重新打开「桌宠设置」，看到的就是最新一代的设置。");
    }
    paragraphs << QStringLiteral("选择「继续编辑」则窗口保留原样，本次改动一个字节都不会丢；") +
                      discard_note(failure);
    if (!failure.path.empty()) {
        paragraphs << QStringLiteral("配置路径：") + qtext(failure.path);
    }
    SaveFailureBox box;
    MessageBoxRequest& request = box.request;
    request.parent = parent;
    request.icon = BoxIcon::warning;
    request.title = copy.title;
    request.text = copy.text;
    request.informative = paragraphs.join(QStringLiteral("\n\n"));
    request.buttons = {BoxButton{KEEP_LABEL, ButtonRole::accept},
                       BoxButton{DISCARD_LABEL, ButtonRole::destructive}};
    box.keep_button = 0;
    box.discard_button = 1;
    request.default_button = box.keep_button;
    request.escape_button = box.keep_button;
    return box;
}

bool confirm_discard_unsaved(QWidget* parent, const SaveFailure& failure) {
    const SaveFailureBox box = build_save_failure_box(parent, failure);
    return pet::dialogs::dialog_presenter().ask(box.request) == box.discard_button;
}

std::pair<bool, std::string> discard_unsaved_drafts(SaveGateHost& host) {
    const auto config = host.gate_config();
    if (!config) {
        return {true, ""};
    }
    const std::string path = config->path().string();
    try {
        const auto [verified, reported] = config->discard_unsaved_drafts();
        return {verified, reported.empty() ? path : reported};
    } catch (const std::exception& error) {
        log::error(std::string("放弃未保存的改动：作废草稿 / 重读磁盘失败: ") + error.what());
        return {false, path};
    }
}

QString discard_unverified_copy(const std::string& path) {
    QString text = QStringLiteral(
        "本窗口里尚未保存成功的改动已经作废，它们不会再被写回磁盘。\n\n"
        "但放弃时重读配置以核对磁盘现状这一步失败了（目录锁被占用，或配置文件读不到 / "
        "内容不可信——具体原因在日志里），所以这次**没能核对磁盘**现状。");
    if (!path.empty()) {
        text += QStringLiteral("\n\n配置路径：") + qtext(path);
    }
    return text;
}

void notify_discard_unverified(QWidget* parent, const std::string& path) {
    pet::dialogs::inform(parent, BoxIcon::warning, DISCARD_UNVERIFIED_TITLE,
                         discard_unverified_copy(path));
}

}  // namespace pet::settings
