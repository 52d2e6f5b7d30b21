#include "pet/motion/physics.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

namespace pet::motion {
namespace {

constexpr double DIRECTION_EPSILON = 0.000001;
constexpr double REST_VY_STILL = 1.0;
constexpr double REST_FLOOR_TOLERANCE = 1.0;
constexpr double FLIGHT_ANIM_FULL_SPEED = 1400.0;
constexpr double FLIGHT_ANIM_GAIN = 0.75;

constexpr double table_cap(std::string_view name) {
    for (const ThrowStrengthCap& entry : THROW_STRENGTH_CAPS) {
        if (name == entry.name) {
            return entry.cap;
        }
    }
    return 0.0;
}
constexpr double DEFAULT_STRENGTH_CAP = table_cap(DEFAULT_THROW_STRENGTH);
static_assert(DEFAULT_STRENGTH_CAP > 0.0, "the default throw strength must be in the table");

struct Segment {
    double speed;
    double t;
};

}  // namespace

QString normalize_throw_strength(const QString& value) {
    const QString key = value.trimmed().toLower();
    for (const ThrowStrengthCap& entry : THROW_STRENGTH_CAPS) {
        if (key == QLatin1String(entry.name)) {
            return key;
        }
    }
    return QLatin1String(DEFAULT_THROW_STRENGTH);
}

double throw_speed_cap(const QString& strength) {
    const QString key = normalize_throw_strength(strength);
    for (const ThrowStrengthCap& entry : THROW_STRENGTH_CAPS) {
        if (key == QLatin1String(entry.name)) {
            return entry.cap;
        }
    }
    return DEFAULT_STRENGTH_CAP;
}

double soft_clamp_speed(double speed, double cap) {
    if (!(speed > 0.0) || !(cap > 0.0)) {
        return 0.0;
    }
    return cap * (1.0 - std::exp(-speed / cap));
}

Vec2 limit_post_hit_velocity(double vx, double vy, double cap) {
    if (!(cap > 0.0) || std::isinf(cap)) {
        return {vx, vy};
    }
    if (std::isnan(vx) || std::isnan(vy)) {
        return {0.0, 0.0};  // no direction to keep
    }
    // hypot, not the root of vx² + vy²: the squares overflow from about
    // 1.3e154 px/s, and an infinite speed would escape the limit.
    const double speed = std::hypot(vx, vy);
    if (!(speed > 0.0)) {
        return {vx, vy};  // nothing to scale
    }
    Vec2 limited;
    if (std::isfinite(speed)) {
        const double factor = soft_clamp_speed(speed, cap) / speed;
        limited = {vx * factor, vy * factor};
    } else {
        // Infinite components, or finite ones whose length overflows: the
        // direction from the components scaled to at most 1, and the clamp
        // of an unbounded speed, which is the cap.
        const double largest = std::max(std::abs(vx), std::abs(vy));
        const auto unit = [largest](double v) {
            if (std::isinf(largest)) {
                return std::isinf(v) ? std::copysign(1.0, v) : 0.0;
            }
            return v / largest;
        };
        const double ux = unit(vx);
        const double uy = unit(vy);
        const double length = std::hypot(ux, uy);
        limited = {ux / length * cap, uy / length * cap};
    }
    // Once the clamp has reached the cap, rounding can leave the length an
    // ulp or two above it.
    if (std::hypot(limited.x, limited.y) > cap) {
        constexpr double SHRINK = 1.0 - 8.0 * std::numeric_limits<double>::epsilon();
        limited = {limited.x * SHRINK, limited.y * SHRINK};
    }
    return limited;
}

double spring_velocity(double v, double x, double target, double dt, double k, double c) {
    return v + ((target - x) * k - v * c) * dt;
}

void record_trail_sample(PointerTrail& trail, double now, double x, double y) {
    trail.push_back({now, x, y});
    const double oldest = now - TRAIL_KEEP_SEC;
    const auto keep_from = std::find_if(trail.begin(), trail.end(),
                                        [oldest](const TrailSample& s) { return s.t >= oldest; });
    trail.erase(trail.begin(), keep_from);
}

Vec2 estimate_release_velocity(const PointerTrail& trail, double now, double cap) {
    if (trail.empty() || now - trail.back().t > RELEASE_STALE_SEC) {
        return {};  // the pointer rested before letting go
    }
    const double window_start = now - RELEASE_WINDOW_SEC;
    const auto first_in_window =
        std::find_if(trail.begin(), trail.end(),
                     [window_start](const TrailSample& s) { return s.t >= window_start; });
    const std::vector<TrailSample> window(first_in_window, trail.end());
    if (window.size() < 2) {
        return {};
    }
    const TrailSample& first = window.front();
    const TrailSample& last = window.back();
    const double span = last.t - first.t;
    if (span < MIN_SPAN_SEC) {
        return {};
    }
    const double avg_vx = (last.x - first.x) / span;
    const double avg_vy = (last.y - first.y) / span;
    const double avg_speed = std::sqrt(avg_vx * avg_vx + avg_vy * avg_vy);

    // Samples closer than SEG_MIN_DT to the anchor are skipped so that their
    // distance counts into the next segment instead of a noisy short one.
    std::vector<Segment> segments;
    const TrailSample* anchor = &first;
    for (std::size_t i = 1; i < window.size(); ++i) {
        const TrailSample& s = window[i];
        const double dt = s.t - anchor->t;
        if (dt >= SEG_MIN_DT) {
            const double dx = s.x - anchor->x;
            const double dy = s.y - anchor->y;
            segments.push_back({std::sqrt(dx * dx + dy * dy) / dt, s.t});
            anchor = &s;
        }
    }
    double peak = avg_speed;
    if (!segments.empty()) {
        peak =
            std::max_element(segments.begin(), segments.end(),
                             [](const Segment& l, const Segment& r) { return l.speed < r.speed; })
                ->speed;
    }
    double acceleration = 0.0;
    if (segments.size() >= 2) {
        const Segment& s0 = segments.front();
        const Segment& s1 = segments.back();
        acceleration = (s1.speed - s0.speed) / std::max(s1.t - s0.t, MIN_SPAN_SEC);
    }
    double speed = (1.0 - PEAK_WEIGHT) * avg_speed + PEAK_WEIGHT * peak;
    const double gain =
        1.0 + std::min(std::max(acceleration, 0.0) / ACCEL_REF, 1.0) * ACCEL_GAIN_MAX;
    speed = soft_clamp_speed(speed * gain, cap);
    if (avg_speed < DIRECTION_EPSILON) {
        return {0.0, speed};  // ended where the window began: drop straight down
    }
    return {avg_vx / avg_speed * speed, avg_vy / avg_speed * speed};
}

FlightStep throw_step(double px, double py, double vx, double vy, double dt,
                      const FlightLimits& limits, double gravity, double bounce_stop_vy,
                      double wall_stop_vx) {
    FlightStep s{px, py, vx, vy + gravity * dt, false};
    s.px += s.vx * dt;
    s.py += s.vy * dt;
    if (s.px < limits.left) {
        s.px = limits.left;
        s.vx = std::abs(s.vx) < wall_stop_vx ? 0.0 : std::abs(s.vx) * RESTITUTION;
        s.bounced = true;
    } else if (s.px > limits.right) {
        s.px = limits.right;
        s.vx = std::abs(s.vx) < wall_stop_vx ? 0.0 : -std::abs(s.vx) * RESTITUTION;
        s.bounced = true;
    }
    if (s.py < limits.top) {
        s.py = limits.top;
        s.vy = std::abs(s.vy) * RESTITUTION;
        s.bounced = true;
    } else if (s.py >= limits.bottom) {
        // A pet lying on the floor lands again in every sub-step.
        s.py = limits.bottom;
        s.vx *= std::max(0.0, 1.0 - GROUND_FRICTION * dt);
        s.vy = std::abs(s.vy) < bounce_stop_vy ? 0.0 : -std::abs(s.vy) * RESTITUTION;
        s.bounced = true;
    }
    return s;
}

bool is_at_rest(double py, double vx, double vy, double bottom, bool bounced, double speed) {
    // Both rules need the floor: a slow flight that stops at a wall at the
    // top of its arc is nearly still for a moment, and ending it there would
    // leave the pet hanging in the air with gravity off.
    if (py < bottom - REST_FLOOR_TOLERANCE || std::abs(vy) >= REST_VY_STILL) {
        return false;
    }
    return std::abs(vx) < REST_VX || (bounced && speed < REST_VY);
}

double flight_anim_speed(double speed_px_s) {
    const double speed = std::max(speed_px_s, 0.0);
    return 1.0 + std::min(speed / FLIGHT_ANIM_FULL_SPEED, 1.0) * FLIGHT_ANIM_GAIN;
}

double slingshot_speed(double distance, double minimum, double maximum, double cap) {
    if (distance < minimum || maximum <= minimum || cap <= 0.0) {
        return 0.0;
    }
    const double u = std::clamp((distance - minimum) / (maximum - minimum), 0.0, 1.0);
    const double eased = 1.0 - (1.0 - u) * (1.0 - u);  // fast rise, flat end
    const double raw = SLINGSHOT_BASE_SPEED + (3.0 * cap - SLINGSHOT_BASE_SPEED) * eased;
    return soft_clamp_speed(raw, cap);
}

std::vector<Vec2> slingshot_trajectory(double vx, double vy, double duration, int points,
                                       double gravity) {
    if (duration <= 0.0 || points <= 0) {
        return {};
    }
    if (points == 1) {
        return {{0.0, 0.0}};
    }
    std::vector<Vec2> arc;
    arc.reserve(static_cast<std::size_t>(points));
    for (int i = 0; i < points; ++i) {
        const double t = i * duration / (points - 1);
        arc.push_back({vx * t, vy * t + 0.5 * gravity * t * t});
    }
    return arc;
}

Vec2 slingshot_deformation(double pull_x, double pull_y, double progress, double maximum) {
    progress = std::clamp(progress, 0.0, 1.0);
    maximum = std::max(maximum, 1.0);
    const double length = std::sqrt(pull_x * pull_x + pull_y * pull_y);
    if (length < DIRECTION_EPSILON || progress == 0.0) {
        return {1.0, 1.0};
    }
    const double ux = pull_x / length;
    const double uy = pull_y / length;
    const double stretch = 1.0 + (maximum - 1.0) * progress;
    const double squeeze = 1.0 - (1.0 - 1.0 / maximum) * progress;
    return {std::sqrt((stretch * ux) * (stretch * ux) + (squeeze * uy) * (squeeze * uy)),
            std::sqrt((stretch * uy) * (stretch * uy) + (squeeze * ux) * (squeeze * ux))};
}

}  // namespace pet::motion
