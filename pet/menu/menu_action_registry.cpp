#include "pet/menu/menu_action_registry.h"

#include <QtGui/QAction>
#include <QtWidgets/QMenu>
#include <QtWidgets/QWidget>
#include <QtWidgets/QWidgetAction>

#include "pet/menu/custom_file_icon.h"
#include "pet/menu/menu_entries.h"
#include "pet/menu/menu_feature_gate.h"
#include "pet/menu/menu_host.h"
#include "pet/menu/vector_icons.h"

namespace pet::menu {
namespace {

QString text_member(const Json& node, const char* name) {
    if (!node.is_object()) {
        return {};
    }
    const auto it = node.find(name);
    return it != node.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                               : QString();
}

bool has_member(const Json& node, const char* name) {
    return node.is_object() && node.contains(name);
}

// A widget that can show a layout alias as its own title (the easter-egg
// row) declares a slot set_title(QString).
void retitle_widget(QWidget* widget, const QString& alias) {
    if (widget && widget->metaObject()->indexOfSlot("set_title(QString)") >= 0) {
        QMetaObject::invokeMethod(widget, "set_title", Q_ARG(QString, alias));
    }
}

}  // namespace

const std::map<std::string, QString>& action_labels() {
    static const auto labels = [] {
        std::map<std::string, QString> table;
        for (const MenuActionSpec& row : menu_action_rows()) {
            if (!row.label.isEmpty()) {
                table.emplace(row.id, row.label);
            }
        }
        table.emplace(MUSIC_GROUP_NODE, QStringLiteral("音乐"));
        return table;
    }();
    return labels;
}

const std::map<std::string, QString>& action_icons() {
    static const auto icons = [] {
        std::map<std::string, QString> table;
        for (const MenuActionSpec& row : menu_action_rows()) {
            table.emplace(row.id, row.icon);
        }
        table.emplace(MUSIC_GROUP_NODE, QStringLiteral("play"));
        return table;
    }();
    return icons;
}

const std::array<IconChoice, 21> CUSTOM_ICON_CHOICES = {{
    {"默认图标", "default"},  {"无图标", "none"},   {"对话", "chat"},
    {"屏幕", "screen"},       {"播放", "play"},     {"角色", "character"},
    {"速度", "speed"},        {"尺寸", "size"},     {"桌宠", "pet"},
    {"交互", "interaction"},  {"置顶", "pin"},      {"隐藏", "hide"},
    {"应用", "application"},  {"余额", "balance"},  {"清除", "clear"},
    {"网页", "web"},          {"下载", "download"}, {"更新", "update"},
    {"自动化", "automation"}, {"设置", "settings"}, {"待办", "todo"},
}};

MenuActionRegistry::MenuActionRegistry() {
    for (const MenuActionSpec& spec : menu_action_rows()) {
        ids_.insert(spec.id);
        specs_.emplace(spec.id, spec);
    }
}

ActionIdSet MenuActionRegistry::available_ids(MenuHost& host) const {
    ActionIdSet available;
    for (const auto& [id, spec] : specs_) {
        if ((!spec.available || spec.available(host)) && menu_action_feature_active(id)) {
            available.insert(id);
        }
    }
    return available;
}

ActionIdSet MenuActionRegistry::enabled_ids(MenuHost& host) const {
    ActionIdSet enabled;
    for (const auto& [id, spec] : specs_) {
        if ((!spec.available || spec.available(host)) && (!spec.enabled || spec.enabled(host))) {
            enabled.insert(id);
        }
    }
    return enabled;
}

QString MenuActionRegistry::disabled_reason(const std::string& id) const {
    const auto it = specs_.find(id);
    return it == specs_.end() ? QString::fromUtf8(UNKNOWN_ACTION_REASON)
                              : it->second.disabled_reason;
}

QString MenuActionRegistry::default_icon(const std::string& id) const {
    const auto& icons = action_icons();
    const auto it = icons.find(id);
    return it == icons.end() ? QString() : it->second;
}

QString MenuActionRegistry::label(const std::string& id) const {
    const auto& labels = action_labels();
    const auto it = labels.find(id);
    return it == labels.end() ? QString::fromStdString(id) : it->second;
}

QIcon MenuActionRegistry::icon(QWidget* widget, const std::string& id, const Json& override) const {
    if (override.is_object() && text_member(override, "kind") == QLatin1String("file")) {
        QIcon file_icon = custom_file_menu_icon(widget, override);
        if (!file_icon.isNull()) {
            return file_icon;
        }
    } else if (override.is_string() && override.get<std::string>() == "none") {
        return {};
    }
    QString name =
        override.is_string() ? QString::fromStdString(override.get<std::string>()) : QString();
    if (name.isEmpty()) {
        name = default_icon(id);
    }
    return name.isEmpty() ? QIcon() : vector_menu_icon(widget, name);
}

void MenuActionRegistry::populate(QMenu* menu, MenuHost& host, const Json& nodes,
                                  const std::optional<ActionIdSet>& enabled_actions) const {
    populate_level(menu, host, nodes, enabled_actions ? *enabled_actions : enabled_ids(host));
}

void MenuActionRegistry::populate_level(QMenu* menu, MenuHost& host, const Json& nodes,
                                        const ActionIdSet& enabled) const {
    if (!nodes.is_array()) {
        return;
    }
    bool explicit_separators = false;
    for (const Json& node : nodes) {
        explicit_separators |= text_member(node, "type") == QLatin1String("separator");
    }
    int rendered = 0;
    QString previous_section;
    for (const Json& node : nodes) {
        const QString type = text_member(node, "type");
        if (type == QLatin1String("separator")) {
            const auto actions = menu->actions();
            if (rendered > 0 && !actions.isEmpty() && !actions.last()->isSeparator()) {
                menu->addSeparator();
            }
            previous_section.clear();
            continue;
        }
        const QString section = text_member(node, "section");
        if (!explicit_separators && rendered > 0 && !section.isEmpty() &&
            !previous_section.isEmpty() && section != previous_section) {
            menu->addSeparator();
        }
        if (type == QLatin1String("submenu")) {
            QString title = text_member(node, "alias");
            if (title.isEmpty()) {
                title = text_member(node, "label");
            }
            QMenu* submenu = add_submenu(menu, title);
            populate_level(submenu, host, node.value("children", Json::array()), enabled);
            if (has_member(node, "icon")) {
                submenu->setIcon(
                    icon(menu, text_member(node, "id").toStdString(), node.at("icon")));
            }
        } else if (type == QLatin1String("action")) {
            render_action(menu, host, node, enabled);
        }
        ++rendered;
        if (!section.isEmpty()) {
            previous_section = section;
        }
    }
}

void MenuActionRegistry::render_action(QMenu* menu, MenuHost& host, const Json& node,
                                       const ActionIdSet& enabled) const {
    const std::string id = text_member(node, "id").toStdString();
    const auto it = specs_.find(id);
    if (it == specs_.end() || !it->second.build) {
        return;
    }
    QObject* built = it->second.build(menu, host);
    QAction* entry = qobject_cast<QAction*>(built);
    if (auto* submenu = qobject_cast<QMenu*>(built)) {
        entry = submenu->menuAction();
    }
    if (!entry) {
        return;
    }
    auto* widget_action = qobject_cast<QWidgetAction*>(entry);
    QWidget* widget = widget_action ? widget_action->defaultWidget() : nullptr;
    const QString alias = text_member(node, "alias").trimmed();
    if (!alias.isEmpty()) {
        entry->setText(alias);
        retitle_widget(widget, alias);
    }
    if (has_member(node, "icon")) {
        entry->setIcon(icon(menu, id, node.at("icon")));
    }
    if (!enabled.count(id)) {
        entry->setEnabled(false);
        entry->setToolTip(disabled_reason(id));
        if (widget) {
            widget->setEnabled(false);
        }
    }
}

const MenuActionRegistry& menu_actions() {
    static const MenuActionRegistry registry;
    return registry;
}

}  // namespace pet::menu
