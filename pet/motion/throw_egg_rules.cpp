#include "pet/motion/throw_egg_rules.h"

#include <QPointF>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pet::motion {

double head_first_angle(double vx, double vy) {
    return 90.0 + std::atan2(vy, vx) * 180.0 / std::numbers::pi;
}

std::optional<double> followed_angle(double vx, double vy, bool touching_boundary) {
    const double threshold =
        touching_boundary ? THROW_EGG_RECOVER_SPEED : THROW_EGG_AIR_FOLLOW_SPEED;
    if (!(std::hypot(vx, vy) >= threshold)) {
        return std::nullopt;
    }
    return head_first_angle(vx, vy);
}

bool egg_recovers_at(double speed) {
    return speed < THROW_EGG_RECOVER_SPEED;
}

ActivityBounds sprite_activity_bounds(const QRect& body, const QRect& canvas,
                                      const QRectF& bounds) {
    const double off_x = body.left() - canvas.left();
    const double off_y = body.top() - canvas.top();
    ActivityBounds range;
    range.left = bounds.left() - off_x;
    range.top = bounds.top() - off_y;
    range.right = std::max(range.left, bounds.left() + bounds.width() - off_x - body.width());
    range.bottom = std::max(range.top, bounds.top() + bounds.height() - off_y - body.height());
    return range;
}

bool touching_boundary(const QPointF& pos, const ActivityBounds& range, double eps) {
    return pos.x() <= range.left + eps || pos.x() >= range.right - eps ||
           pos.y() >= range.bottom - eps;
}

}  // namespace pet::motion
