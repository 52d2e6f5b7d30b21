#include "pet/menu/menu_entries.h"

#include <QtGui/QAction>
#include <QtWidgets/QMenu>

#include "pet/menu/modern_menu_style.h"
#include "pet/menu/vector_icons.h"

namespace pet::menu {

bool closes_on_trigger(const QAction* action) {
    return action && action->property(CLOSE_ON_TRIGGER_PROPERTY).toBool();
}

QAction* add_action(QMenu* menu, const QString& text, const QString& icon_name,
                    MenuCommand callback, bool close_on_trigger) {
    QAction* action = menu->addAction(text);
    if (!icon_name.isEmpty()) {
        action->setIcon(vector_menu_icon(menu, icon_name));
    }
    action->setProperty(CLOSE_ON_TRIGGER_PROPERTY, close_on_trigger);
    if (callback) {
        connect_action(action, std::move(callback));
    }
    return action;
}

QMenu* add_submenu(QMenu* menu, const QString& text, const QString& icon_name) {
    auto* submenu = new QMenu(text, menu);
    inherit_menu_style(menu, submenu);
    if (!icon_name.isEmpty()) {
        submenu->setIcon(vector_menu_icon(menu, icon_name));
    }
    menu->addMenu(submenu);
    return submenu;
}

void connect_action(QAction* action, MenuCommand callback) {
    QObject::connect(action, &QAction::triggered, action,
                     [action, callback = std::move(callback)](bool) {
                         auto* menu = qobject_cast<QMenu*>(action->parent());
                         if (closes_on_trigger(action) && menu && menu->isVisible()) {
                             defer_menu_callback(menu, callback);
                         } else {
                             callback();
                         }
                     });
}

QAction* add_tray_action(QMenu* menu, const QString& text, MenuCommand callback) {
    QAction* action = menu->addAction(text);
    QObject::connect(
        action, &QAction::triggered, menu,
        [menu, callback = std::move(callback)](bool) { run_after_menu_closed(menu, callback); });
    return action;
}

}  // namespace pet::menu
