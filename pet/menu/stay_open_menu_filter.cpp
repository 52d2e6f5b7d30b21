#include "pet/menu/stay_open_menu_filter.h"

#include <QtGui/QMouseEvent>
#include <QtWidgets/QMenu>

#include "pet/menu/menu_entries.h"

namespace pet::menu {

StayOpenMenuFilter::StayOpenMenuFilter(QObject* parent) : QObject(parent) {}

bool StayOpenMenuFilter::eventFilter(QObject* watched, QEvent* event) {
    auto* menu = qobject_cast<QMenu*>(watched);
    if (!menu || event->type() != QEvent::MouseButtonRelease) {
        return false;
    }
    auto* release = static_cast<QMouseEvent*>(event);
    if (release->button() != Qt::LeftButton) {
        return false;
    }
    QAction* action = menu->actionAt(release->position().toPoint());
    if (!action || action->isSeparator() || action->menu() || !action->isEnabled()) {
        return false;
    }
    if (closes_on_trigger(action)) {
        return false;
    }
    action->trigger();
    event->accept();
    return true;
}

void install_stay_open_interaction(QMenu* menu) {
    if (!menu) {
        return;
    }
    for (QAction* action : menu->actions()) {
        if (QMenu* submenu = action->menu()) {
            install_stay_open_interaction(submenu);
        }
    }
    menu->installEventFilter(new StayOpenMenuFilter(menu));
}

}  // namespace pet::menu
