#include "pet/chat_windows/sidebar_drawer.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QStyle>
#include <QtWidgets/QWidget>

#include "pet/chat_windows/session_list_rules.h"
#include "pet/chat_windows/sidebar_scrim.h"

namespace pet::chat_windows::modern {

namespace {

void repolish(QWidget* widget) {
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

}  // namespace

SidebarDrawer::SidebarDrawer(QWidget* window, QWidget* panel, QBoxLayout* row, QWidget* column,
                             SidebarScrim* scrim)
    : QObject(window), window_(window), panel_(panel), row_(row), column_(column), scrim_(scrim) {
    connect(scrim_, &SidebarScrim::clicked, this, &SidebarDrawer::close_sidebar);
}

void SidebarDrawer::update_responsive_layout() {
    const bool compact = window_->width() < COMPACT_WINDOW_WIDTH;
    if (compact != compact_) {
        compact_ = compact;
        window_->setProperty("compactLayout", compact);
        repolish(window_);
        if (compact) {
            row_->removeWidget(column_);
            column_->setProperty("overlayDrawer", true);
            column_->hide();
            scrim_->hide();
        } else {
            scrim_->hide();
            column_->setFixedWidth(DOCKED_SIDEBAR_WIDTH);
            row_->insertWidget(0, column_);
            column_->setProperty("overlayDrawer", false);
            column_->show();
            sidebar_open_ = true;
        }
        repolish_column();
    }
    if (compact_ && !column_->isHidden())
        place_drawer();
}

void SidebarDrawer::toggle_sidebar() {
    if (compact_) {
        if (!column_->isHidden()) {
            close_sidebar();
            return;
        }
        place_drawer();
        scrim_->show();
        scrim_->raise();
        column_->show();
        column_->raise();
        return;
    }
    column_->setVisible(column_->isHidden());
    sidebar_open_ = !column_->isHidden();
}

void SidebarDrawer::close_sidebar() {
    if (!compact_)
        return;
    column_->hide();
    scrim_->hide();
}

void SidebarDrawer::place_drawer() {
    const DrawerGeometry geometry = drawer_geometry(panel_->rect());
    column_->setFixedWidth(geometry.drawer.width());
    column_->setGeometry(geometry.drawer);
    scrim_->setGeometry(geometry.scrim);
}

void SidebarDrawer::repolish_column() {
    // Rules keyed on the drawer property may reach into the column's
    // children, so every one of them takes the style again.
    repolish(column_);
    for (QWidget* child : column_->findChildren<QWidget*>())
        repolish(child);
}

}  // namespace pet::chat_windows::modern
