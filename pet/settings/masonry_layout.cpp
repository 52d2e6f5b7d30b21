#include "pet/settings/masonry_layout.h"

#include <algorithm>

#include <QtWidgets/QWidget>

namespace pet::settings {

int masonry_column_width(int inner_width, int columns, int gap) {
    return std::max(1, (inner_width - gap * (columns - 1)) / columns);
}

MasonryPlacement place_masonry(const std::vector<int>& heights, int column_width, int columns,
                               int gap) {
    MasonryPlacement placement;
    std::vector<int> column_heights(static_cast<std::size_t>(columns), 0);
    for (const int height : heights) {
        const auto shortest = std::min_element(column_heights.begin(), column_heights.end());
        const int column = static_cast<int>(shortest - column_heights.begin());
        placement.positions.emplace_back(column * (column_width + gap), *shortest);
        *shortest += height + gap;
    }
    if (!heights.empty()) {
        placement.height = *std::max_element(column_heights.begin(), column_heights.end()) - gap;
    }
    return placement;
}

MasonryLayout::MasonryLayout(QWidget* parent, int columns, int spacing)
    : QLayout(parent), columns_(std::max(1, columns)) {
    setContentsMargins(0, 0, 0, 0);
    setSpacing(spacing);
}

MasonryLayout::~MasonryLayout() {
    qDeleteAll(items_);
}

void MasonryLayout::addItem(QLayoutItem* item) {
    items_.append(item);
}

QLayoutItem* MasonryLayout::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_[index] : nullptr;
}

QLayoutItem* MasonryLayout::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

MasonryPlacement MasonryLayout::arrange(int width, int* column_width) const {
    const QMargins margins = contentsMargins();
    const int gap = spacing();
    *column_width = masonry_column_width(width - margins.left() - margins.right(), columns_, gap);
    std::vector<int> heights;
    heights.reserve(static_cast<std::size_t>(items_.size()));
    for (const QLayoutItem* item : items_) {
        const QWidget* widget = item->widget();
        heights.push_back(widget && widget->hasHeightForWidth()
                              ? widget->heightForWidth(*column_width)
                              : item->sizeHint().height());
    }
    return place_masonry(heights, *column_width, columns_, gap);
}

int MasonryLayout::heightForWidth(int width) const {
    int column_width = 0;
    const QMargins margins = contentsMargins();
    return margins.top() + arrange(width, &column_width).height + margins.bottom();
}

void MasonryLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    int column_width = 0;
    const MasonryPlacement placement = arrange(rect.width(), &column_width);
    const QMargins margins = contentsMargins();
    for (int i = 0; i < items_.size(); ++i) {
        const QPoint at = placement.positions[static_cast<std::size_t>(i)];
        const QWidget* widget = items_[i]->widget();
        const int height = widget && widget->hasHeightForWidth()
                               ? widget->heightForWidth(column_width)
                               : items_[i]->sizeHint().height();
        items_[i]->setGeometry(QRect(rect.x() + margins.left() + at.x(),
                                     rect.y() + margins.top() + at.y(), column_width, height));
    }
}

}  // namespace pet::settings
