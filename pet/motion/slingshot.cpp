#include "pet/motion/slingshot.h"

#include <QLineF>
#include <QPainter>
#include <QPen>
#include <QRectF>

#include <algorithm>
#include <cmath>
#include <limits>

#include "pet/motion/motion_math.h"
#include "pet/motion/physics.h"

namespace pet::motion {

namespace {

// Shorter directions have no usable angle.
constexpr double MIN_DIRECTION = 1e-6;

int floor_to_int(double value) {
    return truncate_to_int(std::floor(value));
}

int ceil_to_int(double value) {
    return truncate_to_int(std::ceil(value));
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

QPointF trajectory_anchor(const QRect& character, const QPointF& launch) {
    const QPointF center(character.center());
    const double length = std::hypot(launch.x(), launch.y());
    if (character.isEmpty() || !(length > MIN_DIRECTION) || !std::isfinite(length)) {
        return center;
    }
    const double ux = launch.x() / length;
    const double uy = launch.y() / length;
    double reach = std::numeric_limits<double>::infinity();
    if (std::abs(ux) > MIN_DIRECTION) {
        reach = std::min(reach, character.width() / 2.0 / std::abs(ux));
    }
    if (std::abs(uy) > MIN_DIRECTION) {
        reach = std::min(reach, character.height() / 2.0 / std::abs(uy));
    }
    if (!std::isfinite(reach)) {
        return center;
    }
    return center + QPointF(ux * reach, uy * reach);
}

QPointF clamp_pull(const QPointF& anchor_cursor, const QPointF& cursor, double maximum) {
    const QPointF pull = anchor_cursor - cursor;
    const double length = std::hypot(pull.x(), pull.y());
    if (length > maximum && length > 0.0) {
        return pull * (maximum / length);
    }
    return pull;
}

QPointF float_center(const QRect& rect) {
    return {rect.x() + rect.width() / 2.0, rect.y() + rect.height() / 2.0};
}

int band_width(double scale) {
    return std::max(1, truncate_to_int(std::nearbyint(scale)));
}

AimGeometry aim_geometry(const QRect& character, const QPointF& cursor, const QPointF& pull,
                         const std::optional<QPointF>& velocity) {
    QPointF direction = cursor - float_center(character);
    if (direction.x() == 0.0 && direction.y() == 0.0) {
        // A cursor on the centre has no direction of its own: the band
        // leaves on the side the pet was pulled back to.
        direction = -pull;
    }
    AimGeometry geometry{trajectory_anchor(character, direction), cursor, {}};
    if (velocity) {
        const QPointF start = trajectory_anchor(character, pull);
        for (const Vec2& offset : slingshot_trajectory(velocity->x(), velocity->y())) {
            geometry.trajectory.push_back(start + QPointF(offset.x, offset.y));
        }
    }
    return geometry;
}

QRegion aim_visual_region(const AimGeometry& geometry, double scale,
                          const std::optional<QRect>& clip) {
    QRegion region;
    const double grow = band_width(scale) + VISUAL_MARGIN;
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

void paint_aim(QPainter& painter, const AimGeometry& geometry, double scale) {
    painter.save();
    QPen band(BAND_RGBA);
    band.setWidth(band_width(scale));
    painter.setPen(band);
    painter.drawLine(QLineF(geometry.band_start, geometry.band_end));
    painter.setPen(Qt::NoPen);
    const int count = static_cast<int>(geometry.trajectory.size());
    const double last = std::max(1, count - 1);
    for (int i = 0; i < count; ++i) {
        const double fade = 1.0 - i / last;
        QColor fill = TRAJECTORY_RGB;
        fill.setAlpha(truncate_to_int(TRAJECTORY_ALPHA * fade));
        painter.setBrush(fill);
        const double radius =
            (TRAJECTORY_RADIUS - (TRAJECTORY_RADIUS - TRAJECTORY_RADIUS_MIN) * (1.0 - fade)) *
            scale;
        painter.drawEllipse(geometry.trajectory[static_cast<std::size_t>(i)], radius, radius);
    }
    painter.restore();
}

}  // namespace pet::motion
