#include "pet/settings/settings_reset.h"

#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include "pet/base/logging.h"
#include "pet/config/config_view.h"
#include "pet/config/slot_routed_config.h"
#include "pet/coordination/settings_command_queue.h"
#include "pet/menu/menu_services.h"
#include "pet/menu/vector_icons.h"
#include "pet/profiles/slot_identity.h"
#include "pet/settings/modern_settings_dialog.h"

namespace pet::settings {

using pet::dialogs::BoxButton;
using pet::dialogs::BoxIcon;
using pet::dialogs::ButtonRole;

namespace {

const QString GLOBAL_TOOLTIP =
    QStringLiteral("恢复影响所有桌宠的全局设置；保留每宠档案、位置、活跃状态与 AI 密钥。");

QPushButton* reset_button(QWidget* parent, const QString& text, const char* name,
                          const QString& tooltip) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(tooltip);
    button->setIcon(pet::menu::vector_widget_icon(button, QStringLiteral("retry"), 16));
    button->setDefault(false);
    button->setAutoDefault(false);
    return button;
}

const char* scope_word(ResetScope scope) {
    return scope == ResetScope::Slot ? "本宠" : "全局";
}

void show_reset_failure(ModernSettingsDialog& dialog, const pet::ConfigView* config) {
    QString path;
    if (config) {
        path = QString::fromStdString(config->path().string());
    } else if (dialog.config) {
        path = QString::fromStdString(dialog.config->path().string());
    }
    pet::dialogs::inform(&dialog, BoxIcon::warning, QStringLiteral("恢复默认设置失败"),
                         QStringLiteral("配置未能写入磁盘，设置未重置。\n\n配置路径：") +
                             (path.isEmpty() ? QStringLiteral("未知") : path));
}

}  // namespace

bool reset_scope_is_slot(const ModernSettingsDialog& dialog) {
    return std::dynamic_pointer_cast<pet::SlotRoutedConfig>(dialog.config) != nullptr;
}

ResetScope resolve_reset_scope(const ModernSettingsDialog& dialog,
                               std::optional<ResetScope> scope) {
    if (scope) {
        return *scope;
    }
    return reset_scope_is_slot(dialog) ? ResetScope::Slot : ResetScope::Global;
}

std::shared_ptr<pet::ConfigView> reset_config_for(const ModernSettingsDialog& dialog,
                                                  ResetScope scope) {
    if (!dialog.config) {
        return nullptr;
    }
    // The very object the window shows: no second copy competes with it.
    return scope == ResetScope::Slot ? dialog.config : pet::global_config_of(dialog.config);
}

QPushButton* create_reset_button(ModernSettingsDialog& dialog, QVBoxLayout& layout) {
    QWidget* parent = layout.parentWidget();
    if (reset_scope_is_slot(dialog)) {
        dialog.reset_defaults_btn = reset_button(
            parent, QStringLiteral("重置本宠设置…"), "resetDefaults",
            QStringLiteral("把这只桌宠的独立设置（尺寸、速度、音效、气泡与角色）恢复为默认值；"
                           "位置保持不变。"));
        QObject::connect(dialog.reset_defaults_btn, &QPushButton::clicked, &dialog,
                         [&dialog] { on_reset_clicked(dialog); });
        layout.addWidget(dialog.reset_defaults_btn);
        dialog.reset_global_defaults_btn = reset_button(parent, QStringLiteral("重置全局设置…"),
                                                        "resetGlobalDefaults", GLOBAL_TOOLTIP);
        QObject::connect(dialog.reset_global_defaults_btn, &QPushButton::clicked, &dialog,
                         [&dialog] { on_reset_clicked(dialog, ResetScope::Global); });
        layout.addWidget(dialog.reset_global_defaults_btn);
        return dialog.reset_defaults_btn;
    }
    dialog.reset_defaults_btn =
        reset_button(parent, QStringLiteral("恢复默认设置…"), "resetDefaults", GLOBAL_TOOLTIP);
    QObject::connect(dialog.reset_defaults_btn, &QPushButton::clicked, &dialog,
                     [&dialog] { on_reset_clicked(dialog); });
    layout.addWidget(dialog.reset_defaults_btn);
    return dialog.reset_defaults_btn;
}

ResetConfirmBox build_reset_confirm_box(QWidget* parent, ResetScope scope) {
    ResetConfirmBox box;
    pet::dialogs::MessageBoxRequest& request = box.request;
    request.parent = parent;
    request.icon = BoxIcon::warning;
    request.title = QStringLiteral("恢复默认设置");
    if (scope == ResetScope::Slot) {
        request.text = QStringLiteral("将重置这只桌宠的独立设置为默认值（不可撤销）。");
        request.informative = QStringLiteral(
            "保留：当前所在位置，以及语音报时、灵动岛、AI 对话等全局设置，还有其它桌宠的全部设置。"
            "\n\n只重置这只桌宠自己的那份设置：尺寸、速度、音效、气泡与角色。\n"
            "当前所在位置不变；需要它回默认落位时，用右键菜单/托盘的「回到右下角」。\n"
            "形象与素材类设置需重启后生效。\n设置窗口将随即关闭。");
    } else {
        request.text = QStringLiteral("将重置全局设置为默认值。");
        request.informative = QStringLiteral(
            "保留：AI 对话密钥——各服务商的 API Key 与视觉模型 Key；每个自定义服务商只保留密钥本身，"
            "地址、模型等其它设置会恢复默认。系统钥匙串里的条目不会删除。"
            "\n\n全局功能开关、聊天连接与显示设置恢复出厂默认；开机自启按默认关闭。\n"
            "保留所有桌宠的档案、角色、尺寸、位置、活跃状态及会话历史。\n设置窗口将随即关闭。");
    }
    request.buttons = {BoxButton{QStringLiteral("恢复默认设置"), ButtonRole::destructive},
                       BoxButton{QStringLiteral("取消"), ButtonRole::reject}};
    box.confirm_button = 0;
    request.default_button = 1;
    request.escape_button = 1;
    return box;
}

bool confirm_reset(QWidget* parent, ResetScope scope) {
    const ResetConfirmBox box = build_reset_confirm_box(parent, scope);
    return pet::dialogs::dialog_presenter().ask(box.request) == box.confirm_button;
}

bool on_reset_clicked(ModernSettingsDialog& dialog, std::optional<ResetScope> requested) {
    const ResetScope scope = resolve_reset_scope(dialog, requested);
    if (!confirm_reset(&dialog, scope)) {
        return false;
    }
    const std::shared_ptr<pet::ConfigView> config = reset_config_for(dialog, scope);
    if (!config || !config->reset_to_defaults()) {
        show_reset_failure(dialog, config.get());
        return false;
    }
    log::info(std::string("设置已恢复默认（") + scope_word(scope) + "）：" +
              config->path().string());
    if (scope == ResetScope::Global) {
        sync_system_autostart(dialog, config);
    }
    request_runtime_alignment(dialog, scope);
    dialog.close_after_external_write();
    return true;
}

void sync_system_autostart(ModernSettingsDialog& dialog,
                           const std::shared_ptr<pet::ConfigView>& given) {
    std::shared_ptr<pet::ConfigView> config = given;
    if (!config) {
        // A per-pet reset resets no global key, so it leaves the entry alone.
        if (reset_scope_is_slot(dialog)) {
            return;
        }
        config = dialog.config;
    }
    const std::shared_ptr<pet::menu::AutostartPort>& autostart = dialog.autostart_port();
    if (!config || !autostart) {
        return;
    }
    const pet::json::Json stored = config->get("autostart_wanted", false);
    const bool wanted = stored.is_boolean() && stored.get<bool>();
    if (autostart->is_enabled() == wanted) {
        return;
    }
    if (!autostart->set_enabled(wanted)) {
        pet::dialogs::inform(
            &dialog, BoxIcon::warning, QStringLiteral("开机自启设置失败"),
            QStringLiteral(
                "写入开机自启失败：可能被安全软件拦截。\n"
                "可在设置页的「开机自启」开关里重试，或检查安全软件/系统优化工具的拦截记录。"));
    }
}

void request_runtime_alignment(ModernSettingsDialog& dialog, ResetScope scope) {
    namespace queue = pet::command_queue;
    const std::shared_ptr<pet::ConfigView>& config = dialog.config;
    if (!config) {
        return;
    }
    if (scope == ResetScope::Global) {
        // Never the window's own slot: every pet re-reads, and slot 0 may
        // not even be running.
        if (!queue::write_command(config->dir(), queue::CMD_APPLY_SETTINGS_RESET, nullptr)) {
            log::warning("恢复默认设置：全局刷新指令写盘失败，等待配置监听或重启应用");
        }
        return;
    }
    const auto slot = pet::slot_from_instance_id(config->instance_id());
    if (!slot) {
        log::warning("恢复默认设置：本宠身份里没有 slot 编号，跳过运行态同步指令");
        return;
    }
    if (!queue::write_command(config->dir(), queue::CMD_PROFILE_RESET, *slot)) {
        log::warning("恢复默认设置：运行态同步指令写盘失败，这只桌宠要等下次刷新才会用上新默认值");
    }
}

}  // namespace pet::settings
