#include "pet/motion/edge_peek_pose.h"

#include <algorithm>

#include "pet/motion/motion_timing.h"

namespace pet::motion {

QString edge_side_name(EdgeSide side) {
    return side == EdgeSide::Left ? QStringLiteral("left") : QStringLiteral("right");
}

std::optional<EdgeSide> edge_side_at_rest(const QRect& body, const QRect& bounds) {
    if (body.width() <= 0) {
        return std::nullopt;
    }
    if (body.left() <= bounds.left() + EDGE_TOLERANCE_PX) {
        return EdgeSide::Left;
    }
    if (body.right() >= bounds.right() - EDGE_TOLERANCE_PX) {
        return EdgeSide::Right;
    }
    return std::nullopt;
}

double probe_target_x(EdgeSide side, double exposure, const QRect& projected_local,
                      const QRect& bounds) {
    const double offscreen = (1.0 - std::clamp(exposure, 0.0, 1.0)) * projected_local.width();
    if (side == EdgeSide::Left) {
        return bounds.left() - offscreen - projected_local.left();
    }
    return bounds.right() + offscreen - projected_local.right();
}

PeekPose peek_pose(EdgeSide side) {
    return {side == EdgeSide::Left ? EDGE_PROBE_ANGLE : -EDGE_PROBE_ANGLE, EDGE_PEEK_EXPOSURE};
}

PeekPose straightened_pose() {
    return {0.0, EDGE_ENGAGE_EXPOSURE};
}

TweenSample sample_tween(const PeekTween& tween, double now) {
    const double elapsed_ms = std::max(0.0, (now - tween.start) * 1000.0);
    const double p = eased_progress(elapsed_ms, tween.duration_ms, QEasingCurve::OutCubic);
    return {{tween_value(tween.from.angle, tween.to.angle, p),
             tween_value(tween.from.exposure, tween.to.exposure, p)},
            p >= 1.0};
}

}  // namespace pet::motion
