#include "pet/settings/modern_select.h"

#include <algorithm>

#include <QtGui/QPainter>

#include "pet/settings/browser_control_style.h"
#include "pet/settings/settings_dark.h"
#include "pet/settings/settings_popup_menu.h"

namespace pet::settings {

ModernSelect::ModernSelect(QWidget* parent, int width) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFixedHeight(BROWSER_CONTROL_SPEC.field_height);
    setFixedWidth(width);
    connect(this, &QAbstractButton::clicked, this, &ModernSelect::showPopup);
}

void ModernSelect::addItem(const QString& text, const QVariant& data) {
    items_.emplace_back(text, data);
    if (current_ < 0) {
        setCurrentIndex(0);
    }
}

void ModernSelect::clear() {
    items_.clear();
    disabled_.clear();
    current_ = -1;
    setText(QString());
    update();
}

void ModernSelect::setItemDisabled(int index, bool disabled) {
    if (!in_range(index)) {
        return;
    }
    if (disabled) {
        disabled_.insert(index);
    } else {
        disabled_.erase(index);
    }
}

QVariant ModernSelect::itemData(int index) const {
    return in_range(index) ? items_[index].second : QVariant();
}

QString ModernSelect::itemText(int index) const {
    return in_range(index) ? items_[index].first : QString();
}

void ModernSelect::setItemData(int index, const QVariant& value) {
    if (in_range(index)) {
        items_[index].second = value;
    }
}

int ModernSelect::findData(const QVariant& data) const {
    for (int i = 0; i < count(); ++i) {
        if (items_[i].second == data) {
            return i;
        }
    }
    return -1;
}

void ModernSelect::setCurrentData(const QVariant& data) {
    const int index = findData(data);
    if (index >= 0) {
        setCurrentIndex(index);
    }
}

void ModernSelect::setCurrentIndex(int index) {
    if (!in_range(index) || index == current_) {
        return;
    }
    current_ = index;
    setText(items_[index].first);
    emit currentIndexChanged(index);
    update();
}

int ModernSelect::suggestedWidth() const {
    int widest = 0;
    for (const auto& item : items_) {
        widest = std::max(widest, fontMetrics().horizontalAdvance(item.first));
    }
    return widest + 34;
}

QString ModernSelect::popupStyleSheet() const {
    return settings_popup_stylesheet(this);
}

void ModernSelect::showPopup() {
    emit aboutToShowPopup();
    if (!popup_) {
        popup_ = new SettingsPopupMenu(this);
        configure_settings_action_popup(popup_);
    } else {
        popup_->clear();
    }
    popup_->setMinimumWidth(width());
    for (int i = 0; i < count(); ++i) {
        SettingsPopupAction* action = popup_->addAction(items_[i].first);
        action->setCheckable(true);
        action->setChecked(i == current_);
        action->setEnabled(!isItemDisabled(i));
        connect(action, &QAction::triggered, this, [this, i] { setCurrentIndex(i); });
    }
    popup_->popup(mapToGlobal(rect().bottomLeft() + QPoint(0, 4)));
}

void ModernSelect::paintEvent(QPaintEvent*) {
    const bool dark = widget_dark(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor border(dark ? "#4a4a54" : "#cfd4da");
    qreal pen = 1.0;
    if (hasFocus()) {
        border = QColor("#0a84ff");
        pen = 1.5;
    } else if (hovered_) {
        border = QColor(dark ? "#56565f" : "#aeb6c0");
    }
    painter.setPen(QPen(border, pen));
    painter.setBrush(QColor(dark ? "#2e2e35" : "#ffffff"));
    painter.drawRoundedRect(QRectF(0.5, 0.5, width() - 1, height() - 1), 8, 8);
    painter.setPen(QColor(dark ? "#e4e4e9" : "#202124"));
    painter.save();
    painter.setClipRect(text_rect());
    painter.drawText(text_rect(), Qt::AlignLeft | Qt::AlignVCenter, currentText());
    painter.restore();
    draw_chevron(painter, this, height() / 2.0, true);
}

void ModernSelect::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ModernSelect::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

}  // namespace pet::settings
