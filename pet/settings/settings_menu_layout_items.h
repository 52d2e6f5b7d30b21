// The tree items of the menu layout editor: what each item carries beside
// its text (in item data, so that a moved item keeps it), how an item is
// made from a layout node and written back as one, and the texts the tree
// shows for it.
#pragma once

#include <set>
#include <string>

#include <QtCore/QString>

#include "pet/base/json_dialect.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace pet::settings::menu_layout {

using pet::json::Json;

inline constexpr int TYPE_ROLE = Qt::UserRole;
inline constexpr int ID_ROLE = Qt::UserRole + 1;
inline constexpr int SECTION_ROLE = Qt::UserRole + 2;
inline constexpr int LABEL_ROLE = Qt::UserRole + 3;
inline constexpr int ALIAS_ROLE = Qt::UserRole + 4;
// The icon override as JSON text; empty means the default icon.
inline constexpr int ICON_ROLE = Qt::UserRole + 5;
inline constexpr int AVAILABLE_ROLE = Qt::UserRole + 6;
inline constexpr int ENABLED_ROLE = Qt::UserRole + 7;

inline constexpr int NAME_COLUMN = 0;
inline constexpr int STATUS_COLUMN = 1;
inline constexpr int POSITION_COLUMN = 2;

inline constexpr char SEPARATOR_ID_PREFIX[] = "user.separator-";
inline constexpr char SUBMENU_ID_PREFIX[] = "user.submenu-";
inline constexpr int TEXT_MAX_CHARS = 40;

QString type_of(const QTreeWidgetItem* item);
std::string id_of(const QTreeWidgetItem* item);
bool is_action(const QTreeWidgetItem* item);
bool is_submenu(const QTreeWidgetItem* item);
bool is_separator(const QTreeWidgetItem* item);
// `quit` and `modern_settings`: always shown, their box fixed.
bool is_locked(const QTreeWidgetItem* item);
// Nothing when the item keeps its default icon.
Json icon_of(const QTreeWidgetItem* item);
void set_icon_override(QTreeWidgetItem* item, const Json& icon);
bool has_file_icon(const QTreeWidgetItem* item);

// An item for one node of a loaded document; nodes of unknown type give
// none. Children of a submenu are added as well (flattened one level).
QTreeWidgetItem* item_of_node(const Json& node, const std::set<std::string>& available,
                              const std::set<std::string>& enabled);
QTreeWidgetItem* new_separator_item(const std::string& id);
QTreeWidgetItem* new_submenu_item(const std::string& id, const QString& label);
// The node the item stands for, its children included.
Json node_of_item(const QTreeWidgetItem* item);

// The name without alias: the node's label, else the registry's.
QString default_name(const QTreeWidgetItem* item);
// "alias（name）", the name alone, or "— 分割线".
QString item_text(const QTreeWidgetItem* item);
QString status_text(const QTreeWidgetItem* item);
// Redraws the text and icon after an edit of the record.
void restyle(QTreeWidgetItem* item, QWidget* icon_surface);

// Trimmed and cut to 40 code points.
QString clean_name(const QString& text);
// The smallest n from 1 for which prefix + n is not in `used`.
std::string first_free_id(const std::string& prefix, const std::set<std::string>& used);

}  // namespace pet::settings::menu_layout
