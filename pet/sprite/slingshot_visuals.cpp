#include "pet/sprite/slingshot_visuals.h"

#include <QLineF>
#include <QPainter>
#include <QPen>
#include <QRectF>

#include <algorithm>
#include <cmath>

#include "pet/motion/motion_math.h"

namespace pet::sprite {

namespace {

int floor_to_int(double value) {
    return motion::truncate_to_int(std::floor(value));
}

int ceil_to_int(double value) {
    return motion::truncate_to_int(std::ceil(value));
}

// A float shape (left, top, width, height) as whole pixels of the region.
// The miss test follows Qt's inclusive right and bottom edges of the clip.
void add_shape(QRegion& region, const QRectF& shape, const std::optional<QRect>& clip) {
    if (clip && (shape.left() > clip->right() || shape.top() > clip->bottom() ||
                 shape.left() + shape.width() <= clip->left() ||
                 shape.top() + shape.height() <= clip->top())) {
        return;
    }
    QRect pixels(floor_to_int(shape.left()), floor_to_int(shape.top()), ceil_to_int(shape.width()),
                 ceil_to_int(shape.height()));
    if (clip) {
        pixels = pixels.intersected(*clip);
    }
    if (!pixels.isEmpty()) {
        region += pixels;
    }
}

}  // namespace

QRegion aim_visual_region(const motion::AimGeometry& geometry, double scale,
                          const std::optional<QRect>& clip) {
    QRegion region;
    const double grow = motion::band_width(scale) + VISUAL_MARGIN;
    add_shape(region,
              QRectF(geometry.band_start, geometry.band_end)
                  .normalized()
                  .adjusted(-grow, -grow, grow, grow),
              clip);
    const int r = ceil_to_int(TRAJECTORY_RADIUS * scale) + VISUAL_MARGIN;
    for (const QPointF& point : geometry.trajectory) {
        add_shape(region, QRectF(point.x() - r, point.y() - r, 2 * r + 1, 2 * r + 1), clip);
    }
    return region;
}

void paint_aim(QPainter& painter, const motion::AimGeometry& geometry, double scale) {
    painter.save();
    QPen band(BAND_RGBA);
    band.setWidth(motion::band_width(scale));
    painter.setPen(band);
    painter.drawLine(QLineF(geometry.band_start, geometry.band_end));
    painter.setPen(Qt::NoPen);
    const int count = static_cast<int>(geometry.trajectory.size());
    const double last = std::max(1, count - 1);
    for (int i = 0; i < count; ++i) {
        const double fade = 1.0 - i / last;
        QColor fill = TRAJECTORY_RGB;
        fill.setAlpha(motion::truncate_to_int(TRAJECTORY_ALPHA * fade));
        painter.setBrush(fill);
        const double radius =
            (TRAJECTORY_RADIUS - (TRAJECTORY_RADIUS - TRAJECTORY_RADIUS_MIN) * (1.0 - fade)) *
            scale;
        painter.drawEllipse(geometry.trajectory[static_cast<std::size_t>(i)], radius, radius);
    }
    painter.restore();
}

}  // namespace pet::sprite
