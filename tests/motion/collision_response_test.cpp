#include <gtest/gtest.h>

#include <cmath>

#include "pet/motion/collision_response.h"

namespace pet::motion {
namespace {

MemberState moving(double vx, double vy = 0.0, double mass = 1.0) {
    MemberState m;
    m.vx = vx;
    m.vy = vy;
    m.mass = mass;
    return m;
}

MemberState island() {
    MemberState m;
    m.runtime_id = ISLAND_MEMBER_ID;
    m.is_infinite_mass = true;
    m.flags |= FLAG_STATIC;
    return m;
}

MemberState dragged() {
    MemberState m;
    m.is_infinite_mass = true;
    m.flags |= FLAG_DRAGGING;
    return m;
}

struct StaticWallCase {
    const char* name;
    double approach;
    bool thrown;
    double leave_speed;
};

TEST(CollisionImpulse, StaticWallRestitution) {
    // Pet A moves right into the island B; the normal points from A to B.
    const StaticWallCase cases[] = {
        {"walking pet bounces harder than it came", 200, false, 260},
        {"thrown pet keeps the configured e", 200, true, 0.82 * 200},
        {"slow contact is inelastic", 70, false, 0},
        {"slow thrown contact is inelastic", 70, true, 0},
    };
    for (const StaticWallCase& c : cases) {
        MemberState pet = moving(c.approach);
        if (c.thrown) {
            pet.flags |= FLAG_THROWN;
        }
        const ImpulseOutcome out = solve_collision_impulse(pet, island(), 1, 0);
        EXPECT_NEAR(pet.vx + out.dvx_a, -c.leave_speed, 1e-9) << c.name;
        EXPECT_EQ(out.dvx_b, 0.0) << c.name;
        EXPECT_NEAR(out.dvy_a, 0.0, 1e-12) << c.name;  // no tangential motion
    }
    // 2.3 × 200 = 460 px/s of velocity change for a walking pet.
    EXPECT_NEAR(solve_collision_impulse(moving(200), island(), 1, 0).dvx_a, -460, 1e-9);
}

TEST(CollisionImpulse, DraggedPetPushesInelastically) {
    MemberState pet = moving(0);
    MemberState hand = dragged();
    hand.vx = 500;
    const ImpulseOutcome out = solve_collision_impulse(hand, pet, 1, 0);
    EXPECT_DOUBLE_EQ(out.dvx_b, 500.0);  // e = 0: the pet just takes the hand's speed
    EXPECT_EQ(out.dvx_a, 0.0);
    // Two immovable members: nothing.
    hand.vx = 900;
    const ImpulseOutcome none = solve_collision_impulse(hand, island(), 1, 0);
    EXPECT_EQ(none.jn, 0.0);
    EXPECT_EQ(none.dvx_a, 0.0);
}

TEST(CollisionImpulse, NoImpulseWhenSeparatingOrResting) {
    for (double vb : {0.0, 30.0}) {
        const ImpulseOutcome out = solve_collision_impulse(moving(0), moving(vb), 1, 0);
        EXPECT_EQ(out.jn, 0.0);
        EXPECT_EQ(out.dvx_a, 0.0);
        EXPECT_EQ(out.dvx_b, 0.0);
    }
}

TEST(CollisionImpulse, ElasticPairConservesMomentumAndCapsTheLightMember) {
    const ImpulseOutcome out = solve_collision_impulse(moving(400), moving(-400), 1, 0);
    EXPECT_DOUBLE_EQ(out.jn, 1.82 * 800 / 2);
    EXPECT_DOUBLE_EQ(out.dvx_a, -728.0);
    EXPECT_DOUBLE_EQ(out.dvx_b, 728.0);

    const MemberState light = moving(30000, 0, 0.5);
    const MemberState heavy = moving(-30000, 0, 2.5);
    const ImpulseOutcome capped = solve_collision_impulse(light, heavy, 1, 0, 0.82, 0.08, 9000);
    EXPECT_NEAR(std::abs(capped.dvx_a), 9000.0, 1e-9);
    EXPECT_NEAR(light.mass * capped.dvx_a + heavy.mass * capped.dvx_b, 0.0, 1e-9);
    // Restitution is clamped to 0..1 between movable members.
    const ImpulseOutcome clamped = solve_collision_impulse(moving(400), moving(-400), 1, 0, 5.0);
    EXPECT_DOUBLE_EQ(clamped.dvx_a, -800.0);
}

TEST(CollisionImpulse, FrictionIsBoundedByTheNormalImpulse) {
    // Head-on at 200 px/s with a large sideways slip.
    const ImpulseOutcome out =
        solve_collision_impulse(moving(200, 1000), moving(0), 1, 0, 0.82, 0.08);
    const double jn = 1.82 * 200 / 2;
    EXPECT_DOUBLE_EQ(out.jn, jn);
    // Tangent (−ny, nx) = (0, 1); relative tangential speed −1000.
    EXPECT_NEAR(out.dvy_b, 0.08 * jn, 1e-9);
    EXPECT_NEAR(out.dvy_a, -0.08 * jn, 1e-9);
    const ImpulseOutcome frictionless =
        solve_collision_impulse(moving(200, 1000), moving(0), 1, 0, 0.82, 0.0);
    EXPECT_EQ(frictionless.dvy_b, 0.0);
}

struct SeparationCase {
    double overlap;
    bool forced;
    double distance;
};

TEST(PositionSeparation, DistanceTable) {
    const SeparationCase cases[] = {
        {0.6, false, 1.0}, {0.4, false, 0.0}, {50, false, 12.0}, {50, true, 48.0},
        {10, false, 5.7},  {10, true, 10.0},  {0.4, true, 0.4},  {100, true, 48.0},
    };
    for (const SeparationCase& c : cases) {
        const Separation s = calculate_position_separation(c.overlap, 1, 0, 1, 1, {}, c.forced);
        EXPECT_NEAR(s.distance, c.distance, 1e-12) << c.overlap << (c.forced ? " forced" : "");
        EXPECT_NEAR(s.dx_b - s.dx_a, c.distance, 1e-12);
    }
}

TEST(PositionSeparation, SharedByInverseMass) {
    const Separation s = calculate_position_separation(20.5, 0, 1, 1.0, 0.5);
    EXPECT_DOUBLE_EQ(s.distance, 12.0);
    EXPECT_DOUBLE_EQ(s.dy_a, -8.0);
    EXPECT_DOUBLE_EQ(s.dy_b, 4.0);
    // An immovable partner never moves; the other takes the whole distance.
    const Separation wall = calculate_position_separation(20.5, 0, 1, 1.0, 0.0);
    EXPECT_DOUBLE_EQ(wall.dy_a, -12.0);
    EXPECT_EQ(wall.dy_b, 0.0);
    const Separation none = calculate_position_separation(20.5, 0, 1, 0.0, 0.0, {}, true);
    EXPECT_EQ(none.distance, 0.0);
}

}  // namespace
}  // namespace pet::motion
