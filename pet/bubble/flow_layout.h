// A layout that places its items left to right at their size hints and
// wraps to a new row where the next item would pass the right edge, so the
// bubble's buttons wrap inside its width instead of widening it.
#pragma once

#include <QLayout>
#include <QList>
#include <QStyle>

namespace pet::bubble {

class FlowLayout : public QLayout {
  public:
    // A negative spacing means the style's spacing between push buttons.
    explicit FlowLayout(QWidget* parent = nullptr, int h_spacing = -1, int v_spacing = -1);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int horizontalSpacing() const;
    int verticalSpacing() const;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize minimumSize() const override;
    QSize sizeHint() const override { return minimumSize(); }
    void setGeometry(const QRect& rect) override;

  private:
    // The height the rows take; items are moved only when `apply`.
    int run_layout(const QRect& rect, bool apply) const;
    int spacing_or_style(int spacing, QStyle::PixelMetric metric) const;

    QList<QLayoutItem*> items_;
    int h_spacing_;
    int v_spacing_;
};

}  // namespace pet::bubble
