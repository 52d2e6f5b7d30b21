#include "pet/bubble/flow_layout.h"

#include <QWidget>

#include <algorithm>

namespace pet::bubble {

FlowLayout::FlowLayout(QWidget* parent, int h_spacing, int v_spacing)
    : QLayout(parent), h_spacing_(h_spacing), v_spacing_(v_spacing) {}

FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0)) {
        delete item;
    }
}

void FlowLayout::addItem(QLayoutItem* item) {
    items_.append(item);
}

int FlowLayout::horizontalSpacing() const {
    return spacing_or_style(h_spacing_, QStyle::PM_LayoutHorizontalSpacing);
}

int FlowLayout::verticalSpacing() const {
    return spacing_or_style(v_spacing_, QStyle::PM_LayoutVerticalSpacing);
}

int FlowLayout::spacing_or_style(int spacing, QStyle::PixelMetric metric) const {
    if (spacing >= 0) {
        return spacing;
    }
    const QWidget* owner = parentWidget();
    if (!owner) {
        return -1;
    }
    return owner->style()->layoutSpacing(
        QSizePolicy::PushButton, QSizePolicy::PushButton,
        metric == QStyle::PM_LayoutHorizontalSpacing ? Qt::Horizontal : Qt::Vertical, nullptr,
        owner);
}

QLayoutItem* FlowLayout::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_[index] : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

int FlowLayout::heightForWidth(int width) const {
    return run_layout(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::minimumSize() const {
    QSize size;
    for (const QLayoutItem* item : items_) {
        size = size.expandedTo(item->minimumSize());
    }
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    run_layout(rect, true);
}

int FlowLayout::run_layout(const QRect& rect, bool apply) const {
    const QMargins m = contentsMargins();
    const QRect area = rect.marginsRemoved(m);
    const int h_gap = std::max(0, horizontalSpacing());
    const int v_gap = std::max(0, verticalSpacing());
    int x = area.x();
    int y = area.y();
    int row_height = 0;
    bool row_has_item = false;
    for (QLayoutItem* item : items_) {
        const QSize hint = item->sizeHint();
        if (row_has_item && x + hint.width() > area.right()) {
            x = area.x();
            y += row_height + v_gap;
            row_height = 0;
            row_has_item = false;
        }
        if (apply) {
            item->setGeometry(QRect(QPoint(x, y), hint));
        }
        x += hint.width() + h_gap;
        row_height = std::max(row_height, hint.height());
        row_has_item = true;
    }
    return y + row_height - rect.y() + m.bottom();
}

}  // namespace pet::bubble
