#include "pet/settings/crop_canvas.h"

#include <algorithm>

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QWheelEvent>

namespace pet::settings {

namespace {

constexpr double ZOOM_STEP = 1.1;

double held(double value, double low, double high) {
    return std::min(std::max(value, low), high);
}

}  // namespace

std::optional<double> art_ratio_of(const QPixmap& pixmap) {
    if (pixmap.width() <= 0 || pixmap.height() <= 0) {
        return std::nullopt;
    }
    return double(pixmap.width()) / double(pixmap.height());
}

CropCanvas::CropCanvas(const QPixmap& pixmap, const CropBox& box, QWidget* parent,
                       double view_aspect)
    : QWidget(parent),
      pixmap_(pixmap),
      art_ratio_(art_ratio_of(pixmap)),
      box_(box),
      view_aspect_(view_aspect) {
    setMinimumSize(360, 480);
}

QRectF CropCanvas::display_rect() const {
    if (!art_ratio_) {
        return {};
    }
    const double scale =
        std::min(double(width()) / pixmap_.width(), double(height()) / pixmap_.height());
    const double w = pixmap_.width() * scale;
    const double h = pixmap_.height() * scale;
    return {(width() - w) / 2.0, (height() - h) / 2.0, w, h};
}

QRectF CropCanvas::box_rect() const {
    const QRectF shown = display_rect();
    return {shown.x() + box_.x * shown.width(), shown.y() + box_.y * shown.height(),
            box_.w * shown.width(), box_.h * shown.height()};
}

void CropCanvas::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(24, 26, 32));
    if (!art_ratio_) {
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(display_rect(), pixmap_, QRectF(pixmap_.rect()));

    const QRectF frame = box_rect();
    QPainterPath outside;
    outside.addRect(QRectF(rect()));
    QPainterPath inside;
    inside.addRect(frame);
    painter.fillPath(outside.subtracted(inside), QColor(0, 0, 0, 150));

    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(255, 255, 255, 235), 2));
    painter.drawRect(frame);
    painter.setPen(QPen(QColor(255, 255, 255, 90), 1));
    for (const double third : {1.0 / 3.0, 2.0 / 3.0}) {
        const double x = frame.left() + frame.width() * third;
        const double y = frame.top() + frame.height() * third;
        painter.drawLine(QPointF(x, frame.top()), QPointF(x, frame.bottom()));
        painter.drawLine(QPointF(frame.left(), y), QPointF(frame.right(), y));
    }
}

void CropCanvas::mousePressEvent(QMouseEvent* event) {
    if (art_ratio_ && event->button() == Qt::LeftButton && box_rect().contains(event->position())) {
        press_ = event->position();
        box_at_press_ = box_;
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void CropCanvas::mouseMoveEvent(QMouseEvent* event) {
    if (!press_) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QRectF shown = display_rect();
    const double dx = (event->position().x() - press_->x()) / shown.width();
    const double dy = (event->position().y() - press_->y()) / shown.height();
    box_ = clamp_box(box_at_press_.x + dx, box_at_press_.y + dy, box_at_press_.w, *art_ratio_,
                     view_aspect_);
    update();
}

void CropCanvas::mouseReleaseEvent(QMouseEvent* event) {
    press_.reset();
    QWidget::mouseReleaseEvent(event);
}

void CropCanvas::wheelEvent(QWheelEvent* event) {
    if (!art_ratio_) {
        QWidget::wheelEvent(event);
        return;
    }
    // Wheel towards the user frames more of the image.
    const double factor = event->angleDelta().y() < 0 ? ZOOM_STEP : 1.0 / ZOOM_STEP;
    const double cx = box_.x + box_.w / 2.0;
    const double cy = box_.y + box_.h / 2.0;
    const CropBox sized = clamp_box(0.0, 0.0, box_.w * factor, *art_ratio_, view_aspect_);
    box_ = {held(cx - sized.w / 2.0, 0.0, 1.0 - sized.w),
            held(cy - sized.h / 2.0, 0.0, 1.0 - sized.h), sized.w, sized.h};
    update();
    event->accept();
}

}  // namespace pet::settings
