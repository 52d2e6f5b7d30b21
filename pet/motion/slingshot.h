// The geometry of a slingshot aim, free of any sprite: the pull clamped to
// its longest length, where the band and the arc preview leave the body,
// the pixels the visuals may touch and how they are drawn. Coordinates are
// the overlay window's local logical pixels, as the sprites use them.
#pragma once

#include <QColor>
#include <QPointF>
#include <QRect>
#include <QRegion>

#include <optional>
#include <vector>

class QPainter;

namespace pet::motion {

inline constexpr QColor BAND_RGBA{104, 174, 196, 105};
inline constexpr QColor TRAJECTORY_RGB{104, 174, 196};
// Alpha of the nearest dot; the farthest fades to 0.
inline constexpr int TRAJECTORY_ALPHA = 150;
// Dot radii at scale 1, nearest and farthest.
inline constexpr double TRAJECTORY_RADIUS = 2.8;
inline constexpr double TRAJECTORY_RADIUS_MIN = 1.45;
// Slack around every shape in the dirty region: antialiased edges and the
// band's square caps reach a little past the exact geometry.
inline constexpr int VISUAL_MARGIN = 3;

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

// The band's box and one small square per dot, grown by VISUAL_MARGIN, each
// dropped when it misses `clip` and cut to it; never the box of the whole
// arc, which a fast launch stretches far past the window.
QRegion aim_visual_region(const AimGeometry& geometry, double scale,
                          const std::optional<QRect>& clip = std::nullopt);

// The band, then the dots in flight order, fading and shrinking; the
// painter's state is kept.
void paint_aim(QPainter& painter, const AimGeometry& geometry, double scale);

}  // namespace pet::motion
