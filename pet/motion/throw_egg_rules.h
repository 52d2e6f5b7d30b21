// The rules of the throw egg, apart from any sprite: the head-first angle
// of a velocity, when it follows, and where a thrown pet touches the edges
// of its area.
#pragma once

#include <QRect>
#include <QRectF>

#include <optional>

namespace pet::motion {

// Below it, touching a boundary or another pet ends the egg; at or above it
// the angle still follows while touching a boundary.
inline constexpr double THROW_EGG_RECOVER_SPEED = 780.0;
// In the air the angle follows from this speed on; below it the angle holds,
// so a near-zero velocity does not make it jitter.
inline constexpr double THROW_EGG_AIR_FOLLOW_SPEED = 150.0;
inline constexpr double THROW_EGG_BOUNDARY_EPS = 1e-6;

// The frame's top along the velocity: right 90°, down 180°, up 0°, left 270°
// (y down, clockwise positive).
double head_first_angle(double vx, double vy);

// The angle after one step: the head-first angle when the speed reaches the
// follow threshold of the moment, else nothing (the last angle holds).
std::optional<double> followed_angle(double vx, double vy, bool touching_boundary);

// Whether a slow pet ends its egg: below the recover speed.
bool egg_recovers_at(double speed);

struct ActivityBounds {
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;
};

// The range of the sprite's top-left position for which its body lies in
// `bounds`; the same range the throw physics bounces and lands a pet in.
// `body`: the body rectangle, `canvas`: the sprite rectangle.
ActivityBounds sprite_activity_bounds(const QRect& body, const QRect& canvas, const QRectF& bounds);

// At the left, right or bottom end of the range; the top is never a
// boundary (a ceiling hit keeps the egg going).
bool touching_boundary(const QPointF& pos, const ActivityBounds& range,
                       double eps = THROW_EGG_BOUNDARY_EPS);

}  // namespace pet::motion
