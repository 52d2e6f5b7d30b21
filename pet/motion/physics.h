// Drag and throw physics: the drag spring, the pointer trail and release
// estimate, speed caps and the soft speed limit, one flight sub-step with
// bounces and floor friction, the rest test and the slingshot curves. Every
// constant lives here. Units: logical px, seconds, px/s, px/s².
#pragma once

#include <QString>

#include <vector>

#include "pet/motion/motion_math.h"

namespace pet::motion {

inline constexpr double SPRING_K = 200.0;
inline constexpr double SPRING_C = 30.0;
inline constexpr double TRAIL_KEEP_SEC = 0.15;
inline constexpr double RELEASE_WINDOW_SEC = 0.12;
inline constexpr double RELEASE_STALE_SEC = 0.15;
inline constexpr double MIN_SPAN_SEC = 0.02;
inline constexpr double SEG_MIN_DT = 0.008;
inline constexpr double DEAD_ZONE_SPEED = 500.0;
inline constexpr double MAX_THROW_SPEED = 6000.0;
inline constexpr double PEAK_WEIGHT = 0.5;
inline constexpr double ACCEL_REF = 8000.0;
inline constexpr double ACCEL_GAIN_MAX = 0.6;
inline constexpr double SLINGSHOT_MIN_DISTANCE = 24.0;
inline constexpr double SLINGSHOT_MAX_DISTANCE = 160.0;
inline constexpr double SLINGSHOT_BASE_SPEED = 900.0;
inline constexpr double SLINGSHOT_MAX_DEFORMATION = 1.3;
inline constexpr double GRAVITY = 1400.0;
inline constexpr double RESTITUTION = 0.68;
inline constexpr double GROUND_FRICTION = 2.5;
inline constexpr double REST_VY = 40.0;
inline constexpr double GROUND_BOUNCE_STOP_VY = 120.0;
inline constexpr double REST_VX = 15.0;
inline constexpr double WALL_BOUNCE_STOP_VX = 60.0;

struct ThrowStrengthCap {
    const char* name;
    double cap;
};
inline constexpr ThrowStrengthCap THROW_STRENGTH_CAPS[] = {
    {"gentle", 3600.0}, {"standard", 4800.0}, {"strong", 7200.0}, {"crazy", 9000.0}};
// One of the names above.
inline constexpr const char* DEFAULT_THROW_STRENGTH = "standard";

// The value trimmed and lower-cased when it names a strength, else
// DEFAULT_THROW_STRENGTH.
QString normalize_throw_strength(const QString& value);
double throw_speed_cap(const QString& strength);

// cap × (1 − e^(−speed / cap)): strictly increasing, never reaches the cap.
// 0 for a speed or cap that is not positive.
double soft_clamp_speed(double speed, double cap = MAX_THROW_SPEED);

// The speed limit after a hit: the length of (vx, vy) always goes through
// soft_clamp_speed, so a harder hit never leaves a pet slower than a weaker
// one, and the result never exceeds the cap. Huge or infinite components
// keep their direction at the cap; a NaN component leaves no velocity. A
// cap <= 0 (or infinite) leaves the velocity unlimited.
Vec2 limit_post_hit_velocity(double vx, double vy, double cap = MAX_THROW_SPEED);

// One axis of the drag spring; the caller then moves x by the new v × dt.
double spring_velocity(double v, double x, double target, double dt, double k = SPRING_K,
                       double c = SPRING_C);

struct TrailSample {
    double t = 0.0;  // monotonic seconds
    double x = 0.0;
    double y = 0.0;
};
using PointerTrail = std::vector<TrailSample>;

// Appends a pointer sample and drops the samples older than TRAIL_KEEP_SEC.
void record_trail_sample(PointerTrail& trail, double now, double x, double y);

// Launch velocity from the last RELEASE_WINDOW_SEC of the trail; (0, 0) for
// a stale or too short trail.
Vec2 estimate_release_velocity(const PointerTrail& trail, double now, double cap = MAX_THROW_SPEED);

// Inclusive limits of the sprite position during a flight.
struct FlightLimits {
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;
};

struct FlightStep {
    double px = 0.0;
    double py = 0.0;
    double vx = 0.0;
    double vy = 0.0;
    bool bounced = false;
};

// One sub-step of dt seconds: gravity, motion, then walls, ceiling and floor.
FlightStep throw_step(double px, double py, double vx, double vy, double dt,
                      const FlightLimits& limits, double gravity = GRAVITY,
                      double bounce_stop_vy = GROUND_BOUNCE_STOP_VY,
                      double wall_stop_vx = WALL_BOUNCE_STOP_VX);

// Whether a flight has ended: only ever on the floor (py at bottom, within a
// pixel), nearly still vertically, and either slow horizontally or slower
// than REST_VY overall after a bounce. `speed` is the length of (vx, vy);
// `bounced` whether any sub-step of the tick bounced.
bool is_at_rest(double py, double vx, double vy, double bottom, bool bounced, double speed);

// Playback speed factor while flying, 1.0..1.75.
double flight_anim_speed(double speed_px_s);

double slingshot_speed(double distance, double minimum, double maximum, double cap);
std::vector<Vec2> slingshot_trajectory(double vx, double vy, double duration = 0.8, int points = 12,
                                       double gravity = GRAVITY);
// (x factor, y factor) of the pet's stretch along the pull.
Vec2 slingshot_deformation(double pull_x, double pull_y, double progress,
                           double maximum = SLINGSHOT_MAX_DEFORMATION);

}  // namespace pet::motion
