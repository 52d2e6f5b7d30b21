// Items of different heights in equal columns, each going to the shortest
// column (the leftmost on ties), in insertion order.
#pragma once

#include <vector>

#include <QtCore/QList>
#include <QtCore/QPoint>
#include <QtWidgets/QLayout>

namespace pet::settings {

// max(1, (inner width - gap x (columns - 1)) / columns), rounded down.
int masonry_column_width(int inner_width, int columns, int gap);

struct MasonryPlacement {
    // Offsets from the top-left corner, one per item.
    std::vector<QPoint> positions;
    // The tallest column less the last gap (0 without items).
    int height = 0;
};
MasonryPlacement place_masonry(const std::vector<int>& heights, int column_width, int columns,
                               int gap);

class MasonryLayout : public QLayout {
  public:
    explicit MasonryLayout(QWidget* parent = nullptr, int columns = 3, int spacing = 10);
    ~MasonryLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override { return {420, heightForWidth(420)}; }
    QSize minimumSize() const override { return {300, heightForWidth(300)}; }
    void setGeometry(const QRect& rect) override;
    int columns() const { return columns_; }

  private:
    MasonryPlacement arrange(int width, int* column_width) const;

    QList<QLayoutItem*> items_;
    int columns_;
};

}  // namespace pet::settings
