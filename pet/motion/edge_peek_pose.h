// The geometry and the tweens of the edge peek, apart from any sprite: which
// edge a resting body touches, where the sprite must stand for a pose, and
// the pose of a running tween.
#pragma once

#include <QRect>
#include <QString>

#include <optional>

namespace pet::motion {

// Tilt while peeking: + at the left edge, − at the right (clockwise positive).
inline constexpr double EDGE_PROBE_ANGLE = 45.0;
// Visible share of the rotated body while peeking and while straightened.
inline constexpr double EDGE_PEEK_EXPOSURE = 0.55;
inline constexpr double EDGE_ENGAGE_EXPOSURE = 0.82;
inline constexpr int EDGE_ENTER_MS = 300;
inline constexpr int EDGE_STRAIGHTEN_MS = 250;
inline constexpr int EDGE_RETURN_MS = 300;
// Upright time after a click before tilting back.
inline constexpr double EDGE_IDLE_SECONDS = 5.0;
// After a throw or a collision, no peek for this long.
inline constexpr double EDGE_REENTRY_SECONDS = 5.0;
// Continuous rest at an edge before the first peek.
inline constexpr double EDGE_REST_SECONDS = 0.35;
inline constexpr double EDGE_REST_SPEED_EPS = 1.0;
inline constexpr int EDGE_TOLERANCE_PX = 1;

enum class EdgeSide { Left, Right };
// "left" or "right".
QString edge_side_name(EdgeSide side);

// The edge of `bounds` that `body` touches within the tolerance; the left
// edge wins when both do. An empty body touches nothing.
std::optional<EdgeSide> edge_side_at_rest(const QRect& body, const QRect& bounds);

// The sprite's top-left x that leaves `exposure` (clamped to 0..1) of the
// rotated body visible at that side. `projected_local`: the rotated body in
// sprite-local coordinates.
double probe_target_x(EdgeSide side, double exposure, const QRect& projected_local,
                      const QRect& bounds);

// Peek pose: tilt in degrees and visible share.
struct PeekPose {
    double angle = 0.0;
    double exposure = 1.0;
    friend bool operator==(const PeekPose&, const PeekPose&) = default;
};

// The resting peek pose at a side.
PeekPose peek_pose(EdgeSide side);
// The upright pose after a click.
PeekPose straightened_pose();

// One tween of the pose, timed in clock seconds.
struct PeekTween {
    double start = 0.0;
    int duration_ms = 0;
    PeekPose from;
    PeekPose to;
};

struct TweenSample {
    PeekPose pose;
    bool finished = false;
};

// The pose at `now` on the OutCubic curve; finished (exactly at `to`) once
// the duration has passed, at once for a duration of 0.
TweenSample sample_tween(const PeekTween& tween, double now);

}  // namespace pet::motion
