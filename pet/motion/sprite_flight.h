// Where a thrown pet may fly, and one tick of its flight in sub-steps. Plain
// values: the throw controller reads them from a sprite and writes them back.
// Floating-point rectangles have exclusive right and bottom edges.
#pragma once

#include <QList>
#include <QRectF>

#include "pet/motion/physics.h"

namespace pet::motion {

// The largest flight sub-step: longer steps let a fast pet pass through the
// floor band between two frames and make bounces depend on the frame rate.
inline constexpr double MAX_FLIGHT_SUB_DT = 0.008;
// Remaining tick time below this is rounding noise, not a sub-step.
inline constexpr double MIN_FLIGHT_REMAINDER = 0.000001;

// The rectangle the body box must stay in. With screens (the sprite's
// standable rectangles), the side walls are the outer edges of all screens,
// so a pet flies across a seam, while floor and ceiling come from the screens
// under the body, so a pet over a shorter screen lands on that screen's
// bottom. Without screens (or none valid), `own_bounds`.
QRectF effective_flight_bounds(const QRectF& own_bounds, const QList<QRectF>& screens,
                               const QRectF& body);

// Limits of the sprite position that keep the body box (offset within the
// canvas `rect`) inside `bounds`; the transparent canvas margin may leave it.
// Bounds narrower than the body hold the pet at the left or top edge.
FlightLimits sprite_flight_limits(const QRectF& bounds, const QRectF& rect, const QRectF& body);

struct FlightTick {
    double px = 0.0;
    double py = 0.0;
    double vx = 0.0;
    double vy = 0.0;
    bool bounced = false;  // in any sub-step
    bool landed = false;   // the rest test holds for the final values
    int sub_steps = 0;
};

struct FlightParams {
    double max_sub_dt = MAX_FLIGHT_SUB_DT;
    double gravity = GRAVITY;
    double bounce_stop_vy = GROUND_BOUNCE_STOP_VY;
};

// One tick of dt seconds in sub-steps of at most max_sub_dt, stopping early
// once the pet rests. dt <= 0 returns the values unchanged.
FlightTick advance_flight(double px, double py, double vx, double vy, double dt,
                          const FlightLimits& limits, const FlightParams& params = {});

}  // namespace pet::motion
