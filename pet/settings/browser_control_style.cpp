#include "pet/settings/browser_control_style.h"

#include <QtGui/QPainter>
#include <QtWidgets/QWidget>

#include "pet/settings/settings_dark.h"

namespace pet::settings {

const QString BROWSER_CONTROL_STYLESHEET = QStringLiteral(
    "QLineEdit, QSpinBox, QDoubleSpinBox, QPlainTextEdit {"
    " background: #ffffff; color: #202124; border: 1px solid #cfd4da; border-radius: 7px;"
    " padding: 4px 8px; selection-background-color: #0a84ff; selection-color: #ffffff; }\n"
    "QLineEdit, QSpinBox, QDoubleSpinBox { min-height: 20px; }\n"
    "QLineEdit:hover, QSpinBox:hover, QDoubleSpinBox:hover, QPlainTextEdit:hover {"
    " border-color: #aeb6c0; }\n"
    "QLineEdit:focus, QSpinBox:focus, QDoubleSpinBox:focus, QPlainTextEdit:focus {"
    " border: 2px solid #0a84ff; padding: 3px 7px; }\n"
    "QSpinBox::up-button, QDoubleSpinBox::up-button { width: 18px; border: none;"
    " border-left: 1px solid #e3e5e8; border-bottom: 1px solid #eceef0;"
    " border-top-right-radius: 6px; }\n"
    "QSpinBox::down-button, QDoubleSpinBox::down-button { width: 18px; border: none;"
    " border-left: 1px solid #e3e5e8; border-bottom-right-radius: 6px; }\n"
    "QScrollBar:vertical { width: 8px; margin: 0; background: transparent; }\n"
    "QScrollBar::handle:vertical { min-height: 24px; margin: 1px; background: #c4c8cc;"
    " border-radius: 4px; }\n"
    "QScrollBar::handle:vertical:hover { background: #9fa5ab; }\n"
    "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }\n"
    "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }\n"
    "QScrollBar:horizontal { height: 8px; margin: 0; background: transparent; }\n"
    "QScrollBar::handle:horizontal { min-width: 24px; margin: 1px; background: #c4c8cc;"
    " border-radius: 4px; }\n"
    "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0; }\n");

void draw_chevron(QPainter& painter, const QWidget* widget, qreal center_y, bool down) {
    QColor ink("#aeb2b7");
    if (widget->isEnabled()) {
        ink = QColor(widget_dark(widget) ? "#a8adb4" : "#62676d");
    }
    const qreal cx = widget->width() - 10;
    const qreal offset = down ? 1.8 : -1.8;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ink, 1.35, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    const QPointF tip(cx, center_y + offset);
    painter.drawLine(QPointF(cx - 2.6, center_y - offset), tip);
    painter.drawLine(tip, QPointF(cx + 2.6, center_y - offset));
    painter.restore();
}

}  // namespace pet::settings
