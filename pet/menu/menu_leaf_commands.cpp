#include "pet/menu/menu_leaf_commands.h"

#include <QtWidgets/QMenu>

#include "pet/base/config_value_rules.h"
#include "pet/base/web_addresses.h"
#include "pet/dialogs/dialog_presenter.h"
#include "pet/menu/leaf_icon_name.h"
#include "pet/menu/menu_entries.h"
#include "pet/menu/menu_host.h"
#include "pet/menu/menu_services.h"

namespace pet::menu {

QAction* add_look_screen(QMenu* menu, MenuHost& host, bool icons) {
    if (!host.on_look_screen) {
        return nullptr;
    }
    return add_action(menu, QStringLiteral("看看屏幕"), leaf_icon_name(icons, "screen"),
                      host.on_look_screen, true);
}

QAction* add_screen_capture_menu(QMenu* menu, MenuHost& host, bool icons) {
    if (!host.on_screen_capture) {
        return nullptr;
    }
    return add_action(menu, QString::fromUtf8(SCREEN_CAPTURE_LABEL), leaf_icon_name(icons, "size"),
                      host.on_screen_capture, true);
}

QAction* add_balance(QMenu* menu, MenuHost& host, bool icons) {
    if (!host.on_show_balance) {
        return nullptr;
    }
    return add_action(
        menu, QStringLiteral("DeepSeek 余额"), leaf_icon_name(icons, "balance"),
        [&host] { host.on_show_balance(host); }, true);
}

bool open_deepseek_web(MenuHost& host) {
    const auto& open_url = menu_services().open_url;
    const QString address = QString::fromStdString(web_address(
        host.cfg().get(std::string(WEB_ADDRESSES_KEY), Json::object()), DEEPSEEK_CHAT_FIELD));
    return open_url && open_url(address);
}

QAction* add_deepseek_web(QMenu* menu, MenuHost& host, bool icons) {
    return add_action(
        menu, QStringLiteral("打开网页版 DeepSeek"), leaf_icon_name(icons, "web"),
        [&host] { open_deepseek_web(host); }, true);
}

bool network_info_menu_enabled(MenuHost& host) {
    return config::is_truthy(host.cfg().get("network_info_menu_enabled", true));
}

QAction* add_network_info(QMenu* menu, MenuHost& host, bool icons) {
    // The callback is the capability (a build without the feature has
    // none); the setting only greys the entry.
    if (!host.on_network_info) {
        return nullptr;
    }
    QAction* action = add_action(menu, QStringLiteral("网络信息"), leaf_icon_name(icons, "web"),
                                 host.on_network_info, true);
    if (!network_info_menu_enabled(host)) {
        action->setEnabled(false);
        action->setToolTip(QString::fromUtf8(NETWORK_INFO_DISABLED_REASON));
    }
    return action;
}

QMenu* add_harness(QMenu* menu, MenuHost& host, bool icons) {
    QMenu* submenu = add_submenu(menu, QStringLiteral("Lorvane"), leaf_icon_name(icons, "harness"));
    const struct {
        const char* label;
        const char* icon;
        const char* action;
        const char* target;
    } entries[] = {
        {"启动 kyv web 界面", "harness", "start", "web"},
        {"启动桌面端界面", "harness", "start", "desktop"},
        {"重启服务", "play", "restart", "auto"},
        {"停止服务", "exit", "stop", "auto"},
    };
    for (const auto& entry : entries) {
        const QString action = QString::fromLatin1(entry.action);
        const QString target = QString::fromLatin1(entry.target);
        add_action(
            submenu, QString::fromUtf8(entry.label), leaf_icon_name(icons, entry.icon),
            [&host, action, target] {
                if (const auto launcher = menu_services().agent_host) {
                    launcher->launch_harness_gui(dialog_parent_of(host), host.show_bubble, action,
                                                 target);
                }
            },
            true);
    }
    return submenu;
}

QWidget* dialog_parent_of(MenuHost& host) {
    return host.dialog_parent();
}

bool confirm_destructive_action(MenuHost& host, const QString& title, const QString& text,
                                const QString& informative, const QString& confirm_label,
                                const QString& cancel_label) {
    dialogs::MessageBoxRequest request;
    request.parent = dialog_parent_of(host);
    request.icon = dialogs::BoxIcon::warning;
    request.title = title;
    request.text = text;
    request.informative = informative;
    request.buttons = {{confirm_label, dialogs::ButtonRole::accept},
                       {cancel_label, dialogs::ButtonRole::reject}};
    request.default_button = 1;
    request.escape_button = 1;
    return dialogs::dialog_presenter().ask(request) == 0;
}

}  // namespace pet::menu
