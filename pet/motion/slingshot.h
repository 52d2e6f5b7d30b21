// The geometry of a slingshot aim, free of any sprite: the pull clamped to
// its longest length and where the band and the arc preview leave the body.
// Coordinates are the overlay window's local logical pixels, as the sprites
// use them.
#pragma once

#include <QPointF>
#include <QRect>

#include <optional>
#include <vector>

namespace pet::motion {

// Where a ray from the rectangle's centre in the direction `launch` leaves
// the rectangle; the integer centre (QRect::center) for an empty rectangle
// or a direction shorter than 1e-6.
QPointF trajectory_anchor(const QRect& character, const QPointF& launch);

// anchor_cursor − cursor, shortened to `maximum` with its direction kept:
// the pull points where the pet will fly.
QPointF clamp_pull(const QPointF& anchor_cursor, const QPointF& cursor, double maximum);

// (x + width / 2, y + height / 2): unlike QRect::center, not rounded.
QPointF float_center(const QRect& rect);

// The band's pen width, the scale rounded half to even, at least 1.
int band_width(double scale);

// What one state of an aim draws.
struct AimGeometry {
    QPointF band_start;               // on the body's edge
    QPointF band_end;                 // the cursor itself, never clamped
    std::vector<QPointF> trajectory;  // empty while the pull cannot launch
    friend bool operator==(const AimGeometry&, const AimGeometry&) = default;
};

// The band runs from the body's edge toward the cursor (toward the
// pull-back side when the cursor sits on the body's centre); the arc starts
// on the body's edge on the launch side. `velocity` is the launch velocity,
// nothing while the pull is too short to launch.
AimGeometry aim_geometry(const QRect& character, const QPointF& cursor, const QPointF& pull,
                         const std::optional<QPointF>& velocity);

}  // namespace pet::motion
