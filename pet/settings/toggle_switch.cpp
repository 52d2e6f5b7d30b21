#include "pet/settings/toggle_switch.h"

#include <QtGui/QPainter>

#include "pet/settings/settings_dark.h"

namespace pet::settings {

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setFixedSize(38, 22);
    setCursor(Qt::PointingHandCursor);
}

QRectF ToggleSwitch::knob_rect(bool checked) {
    return QRectF(checked ? 19 : 2, 2, 18, 18);
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor track("#0a84ff");
    if (!isChecked()) {
        track = QColor(widget_dark(this) ? "#3a3a42" : "#dedede");
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(track);
    painter.drawRoundedRect(QRectF(0, 1, 38, 20), 10, 10);
    painter.setPen(QPen(QColor("#c9c9c9"), 0.5));
    painter.setBrush(QColor("#ffffff"));
    painter.drawEllipse(knob_rect(isChecked()));
}

}  // namespace pet::settings
