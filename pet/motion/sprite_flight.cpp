#include "pet/motion/sprite_flight.h"

#include <algorithm>
#include <cmath>

#include "pet/motion/desktop_area.h"
#include "pet/motion/motion_math.h"

namespace pet::motion {
namespace {

QRect truncated(const QRectF& r) {
    return QRect(truncate_to_int(r.x()), truncate_to_int(r.y()), truncate_to_int(r.width()),
                 truncate_to_int(r.height()));
}

}  // namespace

QRectF effective_flight_bounds(const QRectF& own_bounds, const QList<QRectF>& screens,
                               const QRectF& body) {
    QList<QRect> valid;
    for (const QRectF& s : screens) {
        const QRect r = truncated(s);
        if (r.width() > 0 && r.height() > 0) {
            valid.push_back(r);
        }
    }
    if (valid.isEmpty()) {
        return own_bounds;
    }
    QRect all = valid.front();
    for (const QRect& r : valid) {
        all = all.united(r);
    }
    const QRect band = band_bounds(DesktopArea{all, valid}, truncated(body));
    return QRectF(all.left(), band.top(), all.width(), band.height());
}

FlightLimits sprite_flight_limits(const QRectF& bounds, const QRectF& rect, const QRectF& body) {
    const double off_x = body.left() - rect.left();
    const double off_y = body.top() - rect.top();
    FlightLimits limits;
    limits.left = bounds.left() - off_x;
    limits.top = bounds.top() - off_y;
    limits.right = std::max(limits.left, bounds.right() - off_x - body.width());
    limits.bottom = std::max(limits.top, bounds.bottom() - off_y - body.height());
    return limits;
}

FlightTick advance_flight(double px, double py, double vx, double vy, double dt,
                          const FlightLimits& limits, const FlightParams& params) {
    FlightTick tick{px, py, vx, vy};
    if (!(dt > 0.0) || !std::isfinite(dt)) {
        return tick;
    }
    const double step_cap = params.max_sub_dt > 0.0 ? params.max_sub_dt : dt;
    const auto at_rest = [&] {
        return is_at_rest(tick.py, tick.vx, tick.vy, limits.bottom, tick.bounced,
                          std::hypot(tick.vx, tick.vy));
    };
    double remaining = dt;
    while (remaining > MIN_FLIGHT_REMAINDER) {
        const double sub_dt = std::min(step_cap, remaining);
        const FlightStep step = throw_step(tick.px, tick.py, tick.vx, tick.vy, sub_dt, limits,
                                           params.gravity, params.bounce_stop_vy);
        tick.px = step.px;
        tick.py = step.py;
        tick.vx = step.vx;
        tick.vy = step.vy;
        tick.bounced = tick.bounced || step.bounced;
        ++tick.sub_steps;
        remaining -= sub_dt;
        if (at_rest()) {
            break;
        }
    }
    tick.landed = at_rest();
    return tick;
}

}  // namespace pet::motion
