#include "pet/settings/settings_popup_menu.h"

#include <QtGui/QPainter>

#include "pet/settings/settings_dark.h"

namespace pet::settings {

const QString SETTINGS_POPUP_STYLESHEET = QStringLiteral(
    "QMenu#SettingsPopup { background: #ffffff; color: #202020; border: 1px solid #d8d8d8;"
    " border-radius: 10px; padding: 6px; font-size: 13px; }\n"
    "QMenu#SettingsPopup::item { min-height: 22px; padding: 4px 28px 4px 12px;"
    " border-radius: 7px; }\n"
    "QMenu#SettingsPopup::item:selected { background: #eeeeee; }\n"
    "QMenu#SettingsPopup::indicator { width: 0px; height: 0px; }\n");

namespace {

const QString DARK_POPUP_OVERRIDE = QStringLiteral(
    "QMenu#SettingsPopup { background: #2a2a30; color: #e4e4e9; border: 1px solid #45454f; }\n"
    "QMenu#SettingsPopup::item { color: #e4e4e9; }\n"
    "QMenu#SettingsPopup::item:selected { background: #3a3a46; }\n");

}  // namespace

QString settings_popup_stylesheet(const QWidget* widget) {
    return widget_dark(widget) ? SETTINGS_POPUP_STYLESHEET + DARK_POPUP_OVERRIDE
                               : SETTINGS_POPUP_STYLESHEET;
}

QMenu* configure_settings_action_popup(QMenu* menu) {
    menu->setObjectName(SETTINGS_POPUP_OBJECT_NAME);
    menu->setStyleSheet(settings_popup_stylesheet(menu));
    menu->setProperty("menuStyle", QStringLiteral("modern"));
    menu->setProperty("settingsPopup", true);
    return menu;
}

SettingsPopupAction::SettingsPopupAction(const QString& text, QObject* parent)
    : QAction(text, parent) {}

void SettingsPopupAction::setCheckable(bool checkable) {
    checkable_ = checkable;
    emit changed();
}

void SettingsPopupAction::setChecked(bool checked) {
    checked_ = checked;
    emit changed();
}

SettingsPopupMenu::SettingsPopupMenu(QWidget* parent) : QMenu(parent) {}

SettingsPopupAction* SettingsPopupMenu::addAction(const QString& text) {
    auto* action = new SettingsPopupAction(text, this);
    QMenu::addAction(action);
    return action;
}

QPointF SettingsPopupMenu::check_mark_anchor(const QRect& action_rect) {
    return QPointF(action_rect.right() - 17, action_rect.center().y());
}

void SettingsPopupMenu::paintEvent(QPaintEvent* event) {
    QMenu::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(widget_dark(this) ? "#a0a6b0" : "#454545"), 1.5, Qt::SolidLine,
                        Qt::RoundCap, Qt::RoundJoin));
    for (QAction* action : actions()) {
        auto* popup_action = qobject_cast<SettingsPopupAction*>(action);
        if (!popup_action || !action->isVisible() || !popup_action->isCheckable() ||
            !popup_action->isChecked()) {
            continue;
        }
        const QPointF at = check_mark_anchor(actionGeometry(action));
        const QPointF bend(at.x() - 1, at.y() + 3);
        painter.drawLine(QPointF(at.x() - 4, at.y()), bend);
        painter.drawLine(bend, QPointF(at.x() + 5, at.y() - 5));
    }
}

}  // namespace pet::settings
