#include "pet/menu/menu_leaf_agent_link.h"

#include <QtWidgets/QMenu>

#include "pet/base/config_value_rules.h"
#include "pet/menu/menu_entries.h"
#include "pet/menu/menu_host.h"

namespace pet::menu {

namespace {

void add_agent_check(QMenu* submenu, MenuHost& host, const Json& record, const QString& key,
                     const QString& label) {
    QAction* action = add_action(submenu, label);
    action->setCheckable(true);
    const auto stored = record.is_object() ? record.find(key.toStdString()) : record.end();
    action->setChecked(record.is_object() && stored != record.end() && config::is_truthy(*stored));
    // The host puts the mark back, without signals, when it refuses.
    QObject::connect(action, &QAction::toggled, action,
                     [&host, key, action](bool on) { host.toggle_agent_link(key, on, action); });
}

}  // namespace

QMenu* add_agent_link_menu(QMenu* menu, MenuHost& host, bool) {
    QMenu* submenu = add_submenu(menu, QStringLiteral("Agent 联动"));
    const Json record = host.cfg().get("agent_link", Json::object());
    const struct {
        const char* key;
        const char* label;
    } known[] = {{"kyv", "Lorvane (KYV)"},
                 {"claude", "Claude Code"},
                 {"cursor", "Cursor"},
                 {"opencode", "OpenCode"}};
    for (const auto& agent : known) {
        add_agent_check(submenu, host, record, QString::fromLatin1(agent.key),
                        QString::fromLatin1(agent.label));
    }
    const auto custom = record.is_object() ? record.find("custom_agents") : record.end();
    if (!record.is_object() || custom == record.end() || !custom->is_array()) {
        return submenu;
    }
    QMenu* custom_menu = nullptr;
    for (const Json& item : *custom) {
        if (!item.is_object()) {
            continue;
        }
        const QString key =
            QString::fromStdString(config::value_as_text(item.value("key", Json())));
        if (key.isEmpty()) {
            continue;
        }
        QString name =
            QString::fromStdString(config::value_as_text(item.value("name", Json()))).trimmed();
        if (!custom_menu) {
            custom_menu = add_submenu(submenu, QStringLiteral("自定义联动 Agent"));
        }
        add_agent_check(custom_menu, host, record, key, name.isEmpty() ? key : name);
    }
    return submenu;
}

QMenu* add_proactive_menu(QMenu*, MenuHost&, bool) {
    return nullptr;
}

}  // namespace pet::menu
