// The crop editor's canvas: the whole image, the framing box on it (moved
// by dragging, resized by the wheel around its centre) and everything
// outside the box darkened.
#pragma once

#include <optional>

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtGui/QPixmap>
#include <QtWidgets/QWidget>

#include "pet/settings/crop_box.h"

namespace pet::settings {

// Width over height of an image; nothing for one without width or height,
// which has no box to frame.
std::optional<double> art_ratio_of(const QPixmap& pixmap);

class CropCanvas : public QWidget {
    Q_OBJECT
  public:
    CropCanvas(const QPixmap& pixmap, const CropBox& box, QWidget* parent = nullptr,
               double view_aspect = VIEW_ASPECT);

    CropBox box() const { return box_; }
    // Where the image is drawn: fitted into the widget and centred.
    QRectF display_rect() const;
    QRectF box_rect() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    QPixmap pixmap_;
    std::optional<double> art_ratio_;
    CropBox box_;
    double view_aspect_;
    std::optional<QPointF> press_;
    CropBox box_at_press_;
};

}  // namespace pet::settings
