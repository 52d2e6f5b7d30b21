#include "pet/motion/slingshot.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "pet/motion/motion_math.h"
#include "pet/motion/physics.h"

namespace pet::motion {

namespace {

// Shorter directions have no usable angle.
constexpr double MIN_DIRECTION = 1e-6;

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

}  // namespace pet::motion
