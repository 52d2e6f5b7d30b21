// Rotation transforms shared by the edge peek, the golden spin and the throw
// egg: painting, hit testing and dirty bounds all turn about the same integer
// centre with the same transform, so what is drawn is what can be clicked.
// Angles are degrees; positive turns clockwise on screen (y down).
#pragma once

#include <QPointF>
#include <QRect>
#include <QTransform>

class QPainter;

namespace pet::sprite {

// Angles smaller than this in magnitude are no rotation at all.
inline constexpr double MIN_ROTATION_DEG = 1e-6;

bool is_real_rotation(double angle_deg);

// Rotation by the angle about QRect::center() of `rect` taken as a float point.
QTransform rotation_about_center(const QRect& rect, double angle_deg);

// Saves the painter and rotates it about the rectangle's integer centre;
// does nothing (not even the save) without a real angle.
void begin_rotation(QPainter& painter, const QRect& rect, double angle_deg);
// Restores the painter saved by the matching begin_rotation (same angle).
void end_rotation(QPainter& painter, double angle_deg);

// The point turned back by −angle about the rectangle's integer centre.
QPointF unrotate_point(const QPointF& point, const QRect& rect, double angle_deg);

// Integer box holding the region's outer corners turned by +angle about the
// pivot's integer centre, rounded outward.
QRect rotated_region_bounds(const QRect& region, const QRect& pivot_rect, double angle_deg);

}  // namespace pet::sprite
