// The primitives every menu builder adds entries with. An entry marked to
// close on trigger runs its command only after the whole tree has closed;
// any other entry runs it at once and the menu stays open.
#pragma once

#include <QtCore/QString>

#include "pet/menu/deferred_menu_commands.h"

class QAction;
class QMenu;

namespace pet::menu {

// The dynamic property that marks an entry to close the menu first.
inline constexpr char CLOSE_ON_TRIGGER_PROPERTY[] = "closeOnTrigger";

bool closes_on_trigger(const QAction* action);

// An entry with the vector icon `icon_name` drawn for `menu` (no icon when
// the name is empty).
QAction* add_action(QMenu* menu, const QString& text, const QString& icon_name = {},
                    MenuCommand callback = {}, bool close_on_trigger = false);
// A submenu, a child of `menu`, styled like it before anything is added.
QMenu* add_submenu(QMenu* menu, const QString& text, const QString& icon_name = {});
// The checked argument of triggered is dropped.
void connect_action(QAction* action, MenuCommand callback);
// A plain tray entry whose command waits for the whole tray tree to close.
QAction* add_tray_action(QMenu* menu, const QString& text, MenuCommand callback);

}  // namespace pet::menu
