// Keeps a menu open when a plain entry is clicked, so toggles and steps can
// be clicked one after another; entries marked to close on trigger, and
// every other event, are left to the menu.
#pragma once

#include <QtCore/QObject>

class QMenu;

namespace pet::menu {

class StayOpenMenuFilter : public QObject {
    Q_OBJECT
  public:
    explicit StayOpenMenuFilter(QObject* parent);

    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Every submenu first, then one filter owned by `menu`.
void install_stay_open_interaction(QMenu* menu);

}  // namespace pet::menu
