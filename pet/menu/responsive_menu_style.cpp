#include "pet/menu/responsive_menu_style.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

namespace pet::menu {

ResponsiveMenuStyle::ResponsiveMenuStyle() : QProxyStyle(QApplication::style()->name()) {}

int ResponsiveMenuStyle::styleHint(StyleHint hint, const QStyleOption* option,
                                   const QWidget* widget, QStyleHintReturn* return_data) const {
    switch (hint) {
        case SH_Menu_Scrollable:
            return 1;
        case SH_Menu_SubMenuPopupDelay:
            return 60;
        case SH_Menu_SubMenuSloppyCloseTimeout:
            return 120;
        case SH_Menu_SubMenuSloppySelectOtherActions:
            return 1;
        case SH_Menu_SubMenuUniDirection:
            return 0;
        case SH_Menu_SubMenuUniDirectionFailCount:
            return 1;
        default:
            return QProxyStyle::styleHint(hint, option, widget, return_data);
    }
}

void install_responsive_menu_style(QMenu* menu) {
    if (!menu) {
        return;
    }
    for (QAction* action : menu->actions()) {
        if (QMenu* submenu = action->menu()) {
            install_responsive_menu_style(submenu);
        }
    }
    auto* style = new ResponsiveMenuStyle;
    style->setParent(menu);
    menu->setStyle(style);
}

}  // namespace pet::menu
