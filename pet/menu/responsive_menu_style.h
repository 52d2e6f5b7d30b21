// Submenu timing that protects the pointer's aim at an open submenu but
// switches to a sibling entry after 120 ms, instead of the platform's stall
// of about a second; long menus scroll instead of overflowing the screen,
// with an arrow on the edge that scrolls; a submenu never opens back over
// the menus it came from while the other side has room.
#pragma once

#include <QtCore/QObject>
#include <QtWidgets/QProxyStyle>

class QMenu;

namespace pet::menu {

inline constexpr int MENU_SCROLLER_HEIGHT_PX = 20;

class ResponsiveMenuStyle : public QProxyStyle {
    Q_OBJECT
  public:
    ResponsiveMenuStyle();

    int styleHint(StyleHint hint, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr,
                  QStyleHintReturn* return_data = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    // The scroll areas in the menu's own colours, with a chevron.
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
};

// Moves a submenu that opened over one of the menus above it to the side
// of its parent menu that has room, as it is shown.
class SubmenuSideKeeper : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Every submenu first, then one style instance owned by `menu`.
void install_responsive_menu_style(QMenu* menu);

}  // namespace pet::menu
