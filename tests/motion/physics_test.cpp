#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "pet/motion/physics.h"

namespace pet::motion {
namespace {

constexpr double NOW = 100.0;

// A pointer moving along x with position x(τ) over [0, span], sampled every
// `step` seconds and released at the last sample.
template <typename Position>
PointerTrail sampled_trail(double span, double step, Position x_at) {
    PointerTrail trail;
    const int samples = static_cast<int>(std::lround(span / step));
    for (int i = 0; i <= samples; ++i) {
        const double tau = i * step;
        trail.push_back({NOW - span + tau, x_at(tau), 0.0});
    }
    return trail;
}

TEST(ThrowStrength, NormalisesAndMapsToCaps) {
    EXPECT_EQ(normalize_throw_strength(" Gentle"), "gentle");
    EXPECT_EQ(normalize_throw_strength(""), "standard");
    EXPECT_EQ(normalize_throw_strength("fast"), "standard");
    EXPECT_EQ(throw_speed_cap("Crazy "), 9000.0);
    EXPECT_EQ(throw_speed_cap("fast"), 4800.0);
    EXPECT_EQ(throw_speed_cap("strong"), 7200.0);
    EXPECT_EQ(throw_speed_cap("gentle"), 3600.0);
}

TEST(SoftClampSpeed, WorkedValues) {
    EXPECT_NEAR(soft_clamp_speed(500, 4800), 474.8, 0.05);
    EXPECT_NEAR(soft_clamp_speed(7000, 6000), 4131.6, 0.05);
    EXPECT_EQ(soft_clamp_speed(0, 6000), 0.0);
    EXPECT_EQ(soft_clamp_speed(-5, 6000), 0.0);
    EXPECT_EQ(soft_clamp_speed(500, 0), 0.0);
    EXPECT_EQ(soft_clamp_speed(NAN, 6000), 0.0);
    EXPECT_LT(soft_clamp_speed(1e9, 6000), 6000.0 + 1e-9);
}

TEST(PostHitSpeedLimit, OneContinuousCurveForEverySpeed) {
    // Applying the soft clamp only above the cap would turn 5,999 px/s into
    // 5,999 but 6,001 into about 3,793: a harder hit leaving a slower pet.
    const Vec2 below = limit_post_hit_velocity(5999, 0, 6000);
    const Vec2 above = limit_post_hit_velocity(6001, 0, 6000);
    EXPECT_NEAR(below.x, 3792.36, 0.01);
    EXPECT_NEAR(above.x, 3793.09, 0.01);
    EXPECT_LT(below.x, above.x);
    // The direction is kept; the length is the soft clamp of the speed.
    const Vec2 diagonal = limit_post_hit_velocity(3000, -4000, 6000);
    EXPECT_NEAR(std::hypot(diagonal.x, diagonal.y), soft_clamp_speed(5000, 6000), 1e-9);
    EXPECT_NEAR(diagonal.x / diagonal.y, -0.75, 1e-12);
    EXPECT_EQ(limit_post_hit_velocity(0, 0, 6000), (Vec2{0, 0}));
    EXPECT_EQ(limit_post_hit_velocity(7000, 0, 0), (Vec2{7000, 0}));  // no cap configured
}

// Squaring a huge component overflows to an infinite speed, and the limit
// would then let the velocity through untouched.
TEST(PostHitSpeedLimit, HugeInfiniteAndNaNComponentsGiveAFiniteCappedVelocity) {
    constexpr double CAP = 6000.0;
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double vx;
        double vy;
        int sign_x;  // direction expected; 0 for none
        int sign_y;
    };
    for (const Case& c :
         {Case{1e200, 0, 1, 0}, Case{1e200, -1e200, 1, -1}, Case{-1.5e308, 1.5e308, -1, 1},
          Case{inf, 0, 1, 0}, Case{-inf, 3, -1, 0}, Case{inf, -inf, 1, -1}, Case{5, -inf, 0, -1},
          Case{nan, 0, 0, 0}, Case{0, nan, 0, 0}, Case{nan, inf, 0, 0}}) {
        const Vec2 v = limit_post_hit_velocity(c.vx, c.vy, CAP);
        SCOPED_TRACE(testing::Message() << c.vx << ", " << c.vy << " -> " << v.x << ", " << v.y);
        ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y));
        const double length = std::hypot(v.x, v.y);
        EXPECT_LE(length, CAP);
        const auto sign = [](double x) { return (x > 0) - (x < 0); };
        EXPECT_EQ(sign(v.x), c.sign_x);
        EXPECT_EQ(sign(v.y), c.sign_y);
        if (c.sign_x != 0 || c.sign_y != 0) {
            EXPECT_NEAR(length, CAP, 1e-9);  // limited, not dropped
        }
    }
}

TEST(DragSpring, VelocityThenPosition) {
    EXPECT_DOUBLE_EQ(spring_velocity(0, 0, 10, 0.01), 20.0);
    EXPECT_DOUBLE_EQ(spring_velocity(100, 0, 0, 0.01), 70.0);  // damping only
    EXPECT_DOUBLE_EQ(spring_velocity(0, 0, 10, 0.01, 300, 24), 30.0);
}

TEST(PointerTrail, KeepsTheLastTrailSeconds) {
    PointerTrail trail;
    record_trail_sample(trail, 1.00, 0, 0);
    record_trail_sample(trail, 1.10, 5, 0);
    record_trail_sample(trail, 1.20, 9, 0);
    ASSERT_EQ(trail.size(), 2u);
    EXPECT_EQ(trail.front().x, 5.0);
    EXPECT_EQ(trail.back().t, 1.20);
}

struct ReleaseCase {
    const char* name;
    PointerTrail trail;
    double now;
    double cap;
    double vx;
    double vy;
};

TEST(ReleaseEstimate, WorkedExamples) {
    const ReleaseCase cases[] = {
        {"steady 1000 px/s every 10 ms",
         sampled_trail(0.15, 0.01, [](double t) { return 1000 * t; }), NOW, 4800, 902.7, 0},
        {"speeding up from 500 to 2000 px/s",
         sampled_trail(0.12, 0.03, [](double t) { return 500 * t + 0.5 * (1500 / 0.12) * t * t; }),
         NOW, 4800, 1918.8, 0},
        {"last sample 0.2 s old", sampled_trail(0.15, 0.01, [](double t) { return 5000 * t; }),
         NOW + 0.2, 4800, 0, 0},
        {"two samples 15 ms apart", {{NOW - 0.015, 0, 0}, {NOW, 60, 0}}, NOW, 4800, 0, 0},
        {"empty trail", {}, NOW, 4800, 0, 0},
    };
    for (const ReleaseCase& c : cases) {
        const Vec2 v = estimate_release_velocity(c.trail, c.now, c.cap);
        EXPECT_NEAR(v.x, c.vx, 0.05) << c.name;
        EXPECT_NEAR(v.y, c.vy, 0.05) << c.name;
    }
}

TEST(ReleaseEstimate, DeadZoneThresholdAndDirection) {
    const auto steady = [](double speed) {
        return estimate_release_velocity(
            sampled_trail(0.12, 0.01, [speed](double t) { return speed * t; }), NOW, 4800);
    };
    // With the standard cap a steady drag must pass about 528 px/s.
    EXPECT_LT(steady(527).x, DEAD_ZONE_SPEED);
    EXPECT_GE(steady(529).x, DEAD_ZONE_SPEED);
    // A wobble in between does not turn the throw: first and last samples
    // set the direction.
    PointerTrail wobble = {{NOW - 0.1, 0, 0}, {NOW - 0.05, 50, 80}, {NOW, 100, 0}};
    EXPECT_EQ(estimate_release_velocity(wobble, NOW, 4800).y, 0.0);
    // Back where the window began: straight down at the estimated speed.
    PointerTrail round_trip = {{NOW - 0.1, 0, 0}, {NOW - 0.05, 100, 0}, {NOW, 0, 0}};
    const Vec2 drop = estimate_release_velocity(round_trip, NOW, 4800);
    EXPECT_EQ(drop.x, 0.0);
    EXPECT_GT(drop.y, DEAD_ZONE_SPEED);
}

TEST(FlightStep, FloorBouncesAndStops) {
    const FlightLimits box{0, 0, 1000, 500};
    // Without gravity the landing speed is exactly the given one.
    const FlightStep soft = throw_step(100, 499, 0, 100, 0.016, box, 0);
    EXPECT_EQ(soft.py, 500.0);
    EXPECT_EQ(soft.vy, 0.0);
    EXPECT_TRUE(soft.bounced);
    const FlightStep hard = throw_step(100, 499, 0, 300, 0.016, box, 0);
    EXPECT_NEAR(hard.vy, -204.0, 1e-9);
}

TEST(FlightStep, WallsAndCeiling) {
    const FlightLimits box{0, 0, 1000, 500};
    EXPECT_EQ(throw_step(0.5, 200, -50, 0, 0.016, box, 0).vx, 0.0);
    const FlightStep wall = throw_step(999, 200, 1000, 0, 0.016, box, 0);
    EXPECT_EQ(wall.px, 1000.0);
    EXPECT_NEAR(wall.vx, -680.0, 1e-9);
    const FlightStep ceiling = throw_step(500, 1, 0, -300, 0.016, box, 0);
    EXPECT_EQ(ceiling.py, 0.0);
    EXPECT_NEAR(ceiling.vy, 204.0, 1e-9);
    const FlightStep air = throw_step(500, 200, 100, 0, 0.01, box);
    EXPECT_FALSE(air.bounced);
    EXPECT_DOUBLE_EQ(air.vy, 14.0);               // gravity first
    EXPECT_DOUBLE_EQ(air.py, 200 + 14.0 * 0.01);  // then position
}

TEST(FlightStep, FloorFrictionUntilRest) {
    const FlightLimits box{0, 0, 100000, 500};
    FlightStep s{0, 500, 200, 0, false};
    s = throw_step(s.px, s.py, s.vx, s.vy, 0.008, box);
    EXPECT_NEAR(s.vx, 200 * 0.98, 1e-9);  // 2 % per 8 ms sub-step
    int steps = 1;
    while (!is_at_rest(s.py, s.vx, s.vy, box.bottom, s.bounced, std::hypot(s.vx, s.vy))) {
        s = throw_step(s.px, s.py, s.vx, s.vy, 0.008, box);
        ++steps;
        ASSERT_LT(steps, 1000);
    }
    EXPECT_LT(s.vx, 40.0);
    EXPECT_GT(s.vx, 40.0 * 0.98 - 1e-9);  // stopped at the first step below 40
}

TEST(RestTest, FloorAndBounceRules) {
    EXPECT_TRUE(is_at_rest(499.5, 10, 0.5, 500, false, 10));
    EXPECT_FALSE(is_at_rest(499.5, 20, 0, 500, false, 20));
    EXPECT_FALSE(is_at_rest(300, 10, 0, 500, false, 10));
    EXPECT_TRUE(is_at_rest(500, 30, 0, 500, true, 30));  // sliding slowly after a bounce
    EXPECT_FALSE(is_at_rest(500, 30, 2, 500, true, 30.1));
    // A wall or ceiling bounce at the top of a slow arc never ends a flight
    // in the air, however still the pet is for that moment.
    EXPECT_FALSE(is_at_rest(300, 30, 0, 500, true, 30));
    EXPECT_FALSE(is_at_rest(300, 0, 0, 500, true, 0));
    EXPECT_FALSE(is_at_rest(498.9, 0, 0, 500, true, 0));
}

TEST(FlightAnimSpeed, RisesToAFullSpeedUp) {
    EXPECT_EQ(flight_anim_speed(-10), 1.0);
    EXPECT_EQ(flight_anim_speed(0), 1.0);
    EXPECT_DOUBLE_EQ(flight_anim_speed(700), 1.375);
    EXPECT_DOUBLE_EQ(flight_anim_speed(1400), 1.75);
    EXPECT_DOUBLE_EQ(flight_anim_speed(5000), 1.75);
}

struct SlingshotCase {
    double distance;
    double cap;
    double speed;
};

TEST(Slingshot, LaunchSpeeds) {
    const SlingshotCase cases[] = {
        {24, 4800, 820.7},   {92, 4800, 4317.3}, {160, 4800, 4561.0},
        {160, 9000, 8551.9}, {23.9, 4800, 0.0},
    };
    for (const SlingshotCase& c : cases) {
        EXPECT_NEAR(slingshot_speed(c.distance, 24, 160, c.cap), c.speed, 0.05)
            << c.distance << " cap " << c.cap;
    }
    EXPECT_EQ(slingshot_speed(100, 160, 160, 4800), 0.0);
    EXPECT_EQ(slingshot_speed(100, 24, 160, 0), 0.0);
}

TEST(Slingshot, TrajectoryAndStretch) {
    EXPECT_EQ(slingshot_trajectory(300, -900, 0.8, 1), (std::vector<Vec2>{{0, 0}}));
    EXPECT_TRUE(slingshot_trajectory(300, -900, 0.0).empty());
    const std::vector<Vec2> arc = slingshot_trajectory(300, -900);
    ASSERT_EQ(arc.size(), 12u);
    EXPECT_DOUBLE_EQ(arc.back().x, 240.0);
    EXPECT_DOUBLE_EQ(arc.back().y, -720.0 + 0.5 * 1400 * 0.64);

    struct Pull {
        double x, y, fx, fy;
    };
    const Pull pulls[] = {{50, 0, 1.3, 0.769}, {0, -50, 0.769, 1.3}, {30, 30, 1.068, 1.068}};
    for (const Pull& p : pulls) {
        const Vec2 f = slingshot_deformation(p.x, p.y, 1.0);
        EXPECT_NEAR(f.x, p.fx, 5e-4) << p.x << "," << p.y;
        EXPECT_NEAR(f.y, p.fy, 5e-4) << p.x << "," << p.y;
    }
    EXPECT_EQ(slingshot_deformation(0, 0, 1.0), (Vec2{1, 1}));
    EXPECT_EQ(slingshot_deformation(50, 0, 0.0), (Vec2{1, 1}));
    EXPECT_EQ(slingshot_deformation(50, 0, 1.0, 0.5), (Vec2{1, 1}));  // maximum raised to 1
}

}  // namespace
}  // namespace pet::motion
