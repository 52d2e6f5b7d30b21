#include "pet/menu/registry_entry_builders.h"

#include <QtWidgets/QMenu>

#include "pet/base/config_value_rules.h"
#include "pet/base/logging.h"
#include "pet/base/web_addresses.h"
#include "pet/menu/external_opener.h"
#include "pet/menu/menu_entries.h"
#include "pet/menu/menu_host.h"

namespace pet::menu {

MenuActionBuilder host_command_entry(QString text, QString icon, HostCommand command) {
    return [text = std::move(text), icon = std::move(icon), command](QMenu* menu,
                                                                     MenuHost& host) -> QObject* {
        std::function<void()> callback = host.*command;
        if (!callback) {
            return nullptr;
        }
        return add_action(menu, text, icon, std::move(callback), true);
    };
}

MenuActionBuilder host_command_entry(QString text, QString icon, HostCommandWithHost command) {
    return [text = std::move(text), icon = std::move(icon), command](QMenu* menu,
                                                                     MenuHost& host) -> QObject* {
        std::function<void(MenuHost&)> callback = host.*command;
        if (!callback) {
            return nullptr;
        }
        MenuHost* target = &host;
        return add_action(
            menu, text, icon, [callback = std::move(callback), target] { callback(*target); },
            true);
    };
}

MenuActionBuilder flag_toggle_entry(std::string key, QString on_label, QString off_label,
                                    QString icon, HostCommand command) {
    return [key = std::move(key), on_label = std::move(on_label), off_label = std::move(off_label),
            icon = std::move(icon), command](QMenu* menu, MenuHost& host) -> QObject* {
        std::function<void()> callback = host.*command;
        if (!callback) {
            return nullptr;
        }
        const bool on = pet::config::is_truthy(host.cfg().get(key, false));
        return add_action(menu, on ? on_label : off_label, icon, std::move(callback), true);
    };
}

MenuActionBuilder web_page_entry(QString text, QString icon, std::string_view address_field) {
    return [text = std::move(text), icon = std::move(icon), field = std::string(address_field)](
               QMenu* menu, MenuHost& host) -> QObject* {
        const QString address = QString::fromStdString(
            web_address(host.cfg().get(std::string(WEB_ADDRESSES_KEY), Json::object()), field));
        return add_action(
            menu, text, icon,
            [address] {
                if (!external_opener().open_url(QUrl(address))) {
                    pet::log::warning("打开网页失败: " + address.toStdString());
                }
            },
            true);
    };
}

}  // namespace pet::menu
