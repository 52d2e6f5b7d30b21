#include "pet/menu/responsive_menu_style.h"

#include <QtCore/QEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QStyleOption>

#include <vector>

namespace pet::menu {

namespace {

// The menus a submenu came from, above its parent, as they stand.
std::vector<QRect> menus_above(const QMenu* parent) {
    std::vector<QRect> out;
    for (QWidget* up = parent->parentWidget(); up != nullptr; up = up->parentWidget()) {
        if (const auto* menu = qobject_cast<QMenu*>(up); menu && menu->isVisible()) {
            out.push_back(menu->geometry());
        }
    }
    return out;
}

void keep_side(QMenu* menu) {
    const auto* parent = qobject_cast<QMenu*>(menu->parentWidget());
    if (parent == nullptr || !parent->isVisible()) {
        return;
    }
    const std::vector<QRect> above = menus_above(parent);
    const auto covers_one = [&above](const QRect& rect) {
        for (const QRect& menu_rect : above) {
            if (menu_rect.intersects(rect)) {
                return true;
            }
        }
        return false;
    };
    const QRect now = menu->geometry();
    if (above.empty() || !covers_one(now)) {
        return;
    }
    const QScreen* screen = parent->screen();
    if (screen == nullptr) {
        return;
    }
    const QRect area = screen->availableGeometry();
    const QRect from = parent->geometry();
    for (const int x : {from.left() - now.width(), from.right() + 1}) {
        const QRect candidate(QPoint(x, now.top()), now.size());
        if (area.contains(candidate) && !covers_one(candidate)) {
            menu->move(candidate.topLeft());
            return;
        }
    }
}

}  // namespace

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

int ResponsiveMenuStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                                     const QWidget* widget) const {
    if (metric == PM_MenuScrollerHeight) {
        return MENU_SCROLLER_HEIGHT_PX;
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

void ResponsiveMenuStyle::drawControl(ControlElement element, const QStyleOption* option,
                                      QPainter* painter, const QWidget* widget) const {
    if (element != CE_MenuScroller || option == nullptr || painter == nullptr) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    // A style sheet hands the menu's background and text colours over as
    // the button roles.
    const QPalette& palette = option->palette;
    const QRectF rect = option->rect;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillRect(rect, palette.color(QPalette::Button));
    const bool down = (option->state & State_DownArrow) != 0;
    const QPointF centre = rect.center();
    const double half = 5.0;
    const double rise = down ? 2.5 : -2.5;
    QPainterPath chevron;
    chevron.moveTo(centre.x() - half, centre.y() - rise);
    chevron.lineTo(centre.x(), centre.y() + rise);
    chevron.lineTo(centre.x() + half, centre.y() - rise);
    painter->setPen(
        QPen(palette.color(QPalette::ButtonText), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->drawPath(chevron);
    painter->restore();
}

bool SubmenuSideKeeper::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show) {
        if (auto* menu = qobject_cast<QMenu*>(watched)) {
            keep_side(menu);
        }
    }
    return QObject::eventFilter(watched, event);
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
    if (menu->findChild<SubmenuSideKeeper*>(QString(), Qt::FindDirectChildrenOnly) == nullptr) {
        menu->installEventFilter(new SubmenuSideKeeper(menu));
    }
}

}  // namespace pet::menu
