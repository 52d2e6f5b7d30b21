#include "pet/settings/settings_menu_layout_items.h"

#include <QtWidgets/QTreeWidget>

#include "pet/base/text_chars.h"
#include "pet/menu/menu_action_registry.h"
#include "pet/menu/menu_layout_document.h"

namespace pet::settings::menu_layout {

namespace {

QString text_field(const Json& node, const char* field) {
    return QString::fromStdString(pet::menu::node_text(node, field));
}

Qt::ItemFlags flags_for(const QString& type, bool available, bool locked) {
    Qt::ItemFlags flags = Qt::ItemIsSelectable;
    if (available) {
        flags |= Qt::ItemIsEnabled;
    }
    if (type == QLatin1String("submenu")) {
        return flags | Qt::ItemIsDropEnabled | Qt::ItemIsUserCheckable;
    }
    flags |= Qt::ItemIsDragEnabled;
    if (type == QLatin1String("action") && !locked) {
        flags |= Qt::ItemIsUserCheckable;
    }
    return flags;
}

QTreeWidgetItem* new_item(const QString& type, const std::string& id, bool visible, bool available,
                          bool enabled) {
    auto* item = new QTreeWidgetItem();
    item->setData(NAME_COLUMN, TYPE_ROLE, type);
    item->setData(NAME_COLUMN, ID_ROLE, QString::fromStdString(id));
    item->setData(NAME_COLUMN, AVAILABLE_ROLE, available);
    item->setData(NAME_COLUMN, ENABLED_ROLE, enabled);
    item->setFlags(flags_for(type, available, is_locked(item)));
    if (type != QLatin1String("separator")) {
        item->setCheckState(NAME_COLUMN, visible || is_locked(item) ? Qt::Checked : Qt::Unchecked);
    }
    return item;
}

}  // namespace

QString type_of(const QTreeWidgetItem* item) {
    return item ? item->data(NAME_COLUMN, TYPE_ROLE).toString() : QString();
}

std::string id_of(const QTreeWidgetItem* item) {
    return item ? item->data(NAME_COLUMN, ID_ROLE).toString().toStdString() : std::string();
}

bool is_action(const QTreeWidgetItem* item) {
    return type_of(item) == QLatin1String("action");
}

bool is_submenu(const QTreeWidgetItem* item) {
    return type_of(item) == QLatin1String("submenu");
}

bool is_separator(const QTreeWidgetItem* item) {
    return type_of(item) == QLatin1String("separator");
}

bool is_locked(const QTreeWidgetItem* item) {
    if (!is_action(item)) {
        return false;
    }
    const std::string id = id_of(item);
    for (const char* required : pet::menu::REQUIRED_MENU_ACTIONS) {
        if (id == required) {
            return true;
        }
    }
    return false;
}

Json icon_of(const QTreeWidgetItem* item) {
    const QString text = item->data(NAME_COLUMN, ICON_ROLE).toString();
    if (text.isEmpty()) {
        return nullptr;
    }
    return pet::json::parse(text.toStdString());
}

void set_icon_override(QTreeWidgetItem* item, const Json& icon) {
    item->setData(NAME_COLUMN, ICON_ROLE,
                  icon.is_null() ? QString() : QString::fromStdString(icon.dump()));
}

bool has_file_icon(const QTreeWidgetItem* item) {
    const Json icon = icon_of(item);
    return icon.is_object() && icon.value("kind", "") == "file";
}

QTreeWidgetItem* item_of_node(const Json& node, const std::set<std::string>& available,
                              const std::set<std::string>& enabled) {
    if (!node.is_object()) {
        return nullptr;
    }
    const QString type = text_field(node, "type");
    const std::string id = pet::menu::node_id(node);
    const bool visible = !pet::menu::node_hidden(node);
    QTreeWidgetItem* item = nullptr;
    if (type == QLatin1String("action")) {
        item = new_item(type, id, visible, available.count(id) > 0, enabled.count(id) > 0);
    } else if (type == QLatin1String("separator")) {
        item = new_item(type, id, true, true, true);
    } else if (type == QLatin1String("submenu")) {
        item = new_item(type, id, visible, true, true);
        const Json children = node.value("children", Json::array());
        for (const Json& child : children.is_array() ? children : Json::array()) {
            if (QTreeWidgetItem* own = item_of_node(child, available, enabled)) {
                if (is_submenu(own)) {
                    // One level only: what a deeper submenu held moves up.
                    item->addChildren(own->takeChildren());
                    delete own;
                } else {
                    item->addChild(own);
                }
            }
        }
    } else {
        return nullptr;
    }
    item->setData(NAME_COLUMN, SECTION_ROLE, text_field(node, "section"));
    if (type != QLatin1String("separator")) {
        item->setData(NAME_COLUMN, LABEL_ROLE, text_field(node, "label"));
        item->setData(NAME_COLUMN, ALIAS_ROLE, text_field(node, "alias"));
        if (node.contains("icon") && !node.at("icon").is_null()) {
            set_icon_override(item, node.at("icon"));
        }
    }
    return item;
}

QTreeWidgetItem* new_separator_item(const std::string& id) {
    return new_item(QStringLiteral("separator"), id, true, true, true);
}

QTreeWidgetItem* new_submenu_item(const std::string& id, const QString& label) {
    QTreeWidgetItem* item = new_item(QStringLiteral("submenu"), id, true, true, true);
    item->setData(NAME_COLUMN, LABEL_ROLE, label);
    return item;
}

Json node_of_item(const QTreeWidgetItem* item) {
    Json node = Json::object();
    const QString type = type_of(item);
    node["type"] = type.toStdString();
    node["id"] = id_of(item);
    const bool visible = type == QLatin1String("separator") || is_locked(item) ||
                         item->checkState(NAME_COLUMN) == Qt::Checked;
    node["visible"] = visible;
    const QString section = item->data(NAME_COLUMN, SECTION_ROLE).toString();
    if (!section.isEmpty()) {
        node["section"] = section.toStdString();
    }
    if (type == QLatin1String("separator")) {
        return node;
    }
    const QString alias = item->data(NAME_COLUMN, ALIAS_ROLE).toString();
    if (!alias.isEmpty()) {
        node["alias"] = alias.toStdString();
    }
    const Json icon = icon_of(item);
    if (!icon.is_null()) {
        node["icon"] = icon;
    }
    if (type == QLatin1String("submenu")) {
        node["label"] = default_name(item).toStdString();
        Json children = Json::array();
        for (int i = 0; i < item->childCount(); ++i) {
            children.push_back(node_of_item(item->child(i)));
        }
        node["children"] = std::move(children);
    }
    return node;
}

QString default_name(const QTreeWidgetItem* item) {
    const QString label = item->data(NAME_COLUMN, LABEL_ROLE).toString();
    if (!label.isEmpty()) {
        return label;
    }
    return pet::menu::menu_actions().label(id_of(item));
}

QString item_text(const QTreeWidgetItem* item) {
    if (is_separator(item)) {
        return QStringLiteral("— 分割线");
    }
    const QString alias = item->data(NAME_COLUMN, ALIAS_ROLE).toString();
    if (alias.isEmpty()) {
        return default_name(item);
    }
    return alias + QStringLiteral("（") + default_name(item) + QStringLiteral("）");
}

QString status_text(const QTreeWidgetItem* item) {
    if (is_separator(item)) {
        return QStringLiteral("布局");
    }
    if (is_action(item) && !item->data(NAME_COLUMN, AVAILABLE_ROLE).toBool()) {
        return QStringLiteral("此平台不可用");
    }
    if (!is_locked(item) && item->checkState(NAME_COLUMN) != Qt::Checked) {
        return QStringLiteral("已隐藏");
    }
    if (is_action(item) && !item->data(NAME_COLUMN, ENABLED_ROLE).toBool()) {
        return QStringLiteral("已停用");
    }
    return QStringLiteral("已启用");
}

void restyle(QTreeWidgetItem* item, QWidget* icon_surface) {
    item->setText(NAME_COLUMN, item_text(item));
    if (is_separator(item)) {
        item->setIcon(NAME_COLUMN, QIcon());
        return;
    }
    item->setIcon(NAME_COLUMN,
                  pet::menu::menu_actions().icon(icon_surface, id_of(item), icon_of(item)));
}

QString clean_name(const QString& text) {
    return pet::text::left_chars(text.trimmed(), TEXT_MAX_CHARS);
}

std::string first_free_id(const std::string& prefix, const std::set<std::string>& used) {
    for (int n = 1;; ++n) {
        std::string id = prefix + std::to_string(n);
        if (used.count(id) == 0) {
            return id;
        }
    }
}

}  // namespace pet::settings::menu_layout
