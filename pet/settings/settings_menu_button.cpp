#include "pet/settings/settings_menu_button.h"

#include <QtGui/QPainter>
#include <QtWidgets/QMenu>

#include "pet/settings/browser_control_style.h"
#include "pet/settings/settings_popup_menu.h"

namespace pet::settings {

SettingsMenuButton::SettingsMenuButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent) {
    setProperty("settingsMenuButton", true);
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QPushButton::clicked, this, &SettingsMenuButton::showPopup);
}

void SettingsMenuButton::setPopupMenu(QMenu* menu) {
    menu_ = menu ? configure_settings_action_popup(menu) : nullptr;
}

void SettingsMenuButton::showPopup() {
    if (!menu_ || !isEnabled()) {
        return;
    }
    menu_->setMinimumWidth(width());
    menu_->popup(mapToGlobal(rect().bottomLeft() + QPoint(0, 4)));
}

void SettingsMenuButton::paintEvent(QPaintEvent* event) {
    QPushButton::paintEvent(event);
    QPainter painter(this);
    draw_chevron(painter, this, height() / 2.0, true);
}

}  // namespace pet::settings
