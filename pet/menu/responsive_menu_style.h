// Submenu timing that protects the pointer's aim at an open submenu but
// switches to a sibling entry after 120 ms, instead of the platform's stall
// of about a second; long menus scroll instead of overflowing the screen.
#pragma once

#include <QtWidgets/QProxyStyle>

class QMenu;

namespace pet::menu {

class ResponsiveMenuStyle : public QProxyStyle {
    Q_OBJECT
  public:
    ResponsiveMenuStyle();

    int styleHint(StyleHint hint, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr,
                  QStyleHintReturn* return_data = nullptr) const override;
};

// Every submenu first, then one style instance owned by `menu`.
void install_responsive_menu_style(QMenu* menu);

}  // namespace pet::menu
