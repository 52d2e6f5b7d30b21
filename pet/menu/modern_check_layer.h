// Check marks as blue discs on the right of each row, drawn by a layer over
// the menu: the native indicator is hidden by the style sheet, and the
// rows' right padding leaves the slot free.
#pragma once

#include <QtWidgets/QWidget>

class QMenu;

namespace pet::menu {

class ModernCheckLayer : public QWidget {
    Q_OBJECT
  public:
    explicit ModernCheckLayer(QMenu* menu);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

// The layer on `menu` and on every submenu reachable through its actions.
void install_modern_check_indicators(QMenu* menu);

}  // namespace pet::menu
