#include "pet/sprite/window_effects.h"

#include <QPainter>
#include <QRectF>

#include <cmath>

namespace pet::sprite {

bool is_real_rotation(double angle_deg) {
    return std::abs(angle_deg) >= MIN_ROTATION_DEG;
}

QTransform rotation_about_center(const QRect& rect, double angle_deg) {
    const QPointF centre = QPointF(rect.center());
    QTransform t;
    t.translate(centre.x(), centre.y());
    t.rotate(angle_deg);
    t.translate(-centre.x(), -centre.y());
    return t;
}

void begin_rotation(QPainter& painter, const QRect& rect, double angle_deg) {
    if (!is_real_rotation(angle_deg)) {
        return;
    }
    painter.save();
    painter.setWorldTransform(rotation_about_center(rect, angle_deg), /*combine=*/true);
}

void end_rotation(QPainter& painter, double angle_deg) {
    if (is_real_rotation(angle_deg)) {
        painter.restore();
    }
}

QPointF unrotate_point(const QPointF& point, const QRect& rect, double angle_deg) {
    if (!is_real_rotation(angle_deg)) {
        return point;
    }
    return rotation_about_center(rect, -angle_deg).map(point);
}

QRect rotated_region_bounds(const QRect& region, const QRect& pivot_rect, double angle_deg) {
    if (!is_real_rotation(angle_deg)) {
        return region;
    }
    // QRectF of a QRect spans the outer edges (left + width), not Qt's
    // inclusive last pixel.
    return rotation_about_center(pivot_rect, angle_deg).mapRect(QRectF(region)).toAlignedRect();
}

}  // namespace pet::sprite
