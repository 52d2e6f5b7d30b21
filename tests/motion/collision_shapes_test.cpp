#include <gtest/gtest.h>

#include <cmath>

#include "pet/motion/collision_shapes.h"
#include "tests/motion/random_members.h"

namespace pet::motion {
namespace {

using testing::pet_member;

struct MassCase {
    double scale;
    double mass;
};

TEST(CollisionMass, FollowsPetScaleWithinLimits) {
    const MassCase cases[] = {
        {0.5, 0.5}, {0.72, 1.0}, {0.85, 1.3937}, {1.0, 1.9290}, {1.2, 2.5}, {0.0, 0.5},
    };
    for (const MassCase& c : cases) {
        EXPECT_NEAR(calculate_mass(40, 50, std::nullopt, std::nullopt, c.scale), c.mass, 5e-5)
            << "scale " << c.scale;
    }
    // The smallest mass any member can have.
    EXPECT_EQ(calculate_mass(0, 0, std::nullopt, std::nullopt, 0.0), 0.5);
    // Mass scale multiplies before the clamp.
    EXPECT_NEAR(calculate_mass(0, 0, std::nullopt, std::nullopt, 0.72, 2.0), 2.0, 1e-12);
}

TEST(CollisionMass, UsesBodyAreaWhenBaseRadiiAreGiven) {
    EXPECT_NEAR(calculate_mass(60, 50, 40.0, 50.0), 1.5, 1e-12);
    EXPECT_NEAR(calculate_mass(20, 50, 40.0, 50.0, 0.72, 2.0), 1.0, 1e-12);
    // A degenerate base falls back to the scale rule and ignores the radii.
    EXPECT_NEAR(calculate_mass(60, 50, 0.00001, 50.0, 0.85), 1.3937, 5e-5);
}

struct HashCase {
    const char* id_a;
    const char* id_b;
    double ux;
    double uy;
};

TEST(HashDirection, IsStableAndOppositeForSwappedIds) {
    const HashCase cases[] = {
        {"pet-sprite-1", "pet-sprite-2", -0.4490, -0.8935},
        {"pet-sprite-2", "pet-sprite-1", 0.4490, 0.8935},
    };
    for (const HashCase& c : cases) {
        const Vec2 u = stable_hash_direction(c.id_a, c.id_b);
        EXPECT_NEAR(u.x, c.ux, 5e-5) << c.id_a << " " << c.id_b;
        EXPECT_NEAR(u.y, c.uy, 5e-5) << c.id_a << " " << c.id_b;
        EXPECT_NEAR(std::hypot(u.x, u.y), 1.0, 1e-12);
    }
    // 243.32° exactly: the angle has a resolution of 0.001°.
    const Vec2 u = stable_hash_direction("pet-sprite-1", "pet-sprite-2");
    EXPECT_NEAR(std::atan2(u.y, u.x) * 180.0 / M_PI + 360.0, 243.32, 1e-9);
}

TEST(PairKey, OrdersByCodePoint) {
    EXPECT_EQ(pair_key("pet-sprite-2", "pet-sprite-10"), "pet-sprite-10|pet-sprite-2");
    EXPECT_EQ(pair_key("pet-sprite-1", "island"), "island|pet-sprite-1");
    // UTF-8 byte order is code-point order: U+FF5E sorts before U+1F600.
    EXPECT_EQ(pair_key("\xF0\x9F\x98\x80", "\xEF\xBD\x9E"), "\xEF\xBD\x9E|\xF0\x9F\x98\x80");
}

TEST(CirclesFromRect, ThreeCirclesAlongTheLongerMidLine) {
    const CircleChain wide = circles_from_rect(10, 20, 100, 40);
    ASSERT_EQ(wide.size(), 3u);
    EXPECT_DOUBLE_EQ(wide[0].x, 30);
    EXPECT_DOUBLE_EQ(wide[1].x, 60);
    EXPECT_DOUBLE_EQ(wide[2].x, 90);
    for (const Circle& c : wide) {
        EXPECT_DOUBLE_EQ(c.y, 40);
        EXPECT_DOUBLE_EQ(c.r, 20);
    }
    const CircleChain tall = circles_from_rect(0, 0, 40, 100);
    EXPECT_DOUBLE_EQ(tall[0].y, 20);
    EXPECT_DOUBLE_EQ(tall[2].y, 80);
    EXPECT_DOUBLE_EQ(tall[1].x, 20);
    const CircleChain negative = circles_from_rect(5, 5, -10, 30);
    EXPECT_DOUBLE_EQ(negative[0].r, 0.0);
    EXPECT_DOUBLE_EQ(negative[1].y, 20);
}

TEST(CircleChainGap, SmallestGapWithLimitAndEarlyExit) {
    const CircleChain a = {{0, 0, 10}};
    const CircleChain b = {{100, 0, 10}, {30, 0, 10}};
    EXPECT_DOUBLE_EQ(circle_chain_min_gap(a, b), 10.0);
    EXPECT_DOUBLE_EQ(circle_chain_min_gap(a, b, 2.5), 2.5);  // nothing closer than the limit
    const CircleChain c = {{15, 0, 10}, {0, 0, 10}};
    // Returns at the first penetration, not the deepest one.
    EXPECT_DOUBLE_EQ(circle_chain_min_gap(a, c), -5.0);
}

TEST(CircleOverlap, DeepestPairWithMidpointContact) {
    const CircleChain a = {{0, 0, 10}, {100, 0, 10}};
    const CircleChain b = {{15, 0, 10}, {104, 3, 10}};
    const Contact c = check_collision_circles(a, b);
    ASSERT_TRUE(c.collided);
    EXPECT_DOUBLE_EQ(c.overlap, 15.0);  // the (100,0)-(104,3) pair, d = 5
    EXPECT_DOUBLE_EQ(c.nx, 0.8);
    EXPECT_DOUBLE_EQ(c.ny, 0.6);
    EXPECT_DOUBLE_EQ(c.contact_x, 102.0);
    EXPECT_DOUBLE_EQ(c.contact_y, 1.5);
    EXPECT_EQ(check_collision_circles(a, {{300, 0, 10}}), Contact{});
    // Touching surfaces are no contact.
    EXPECT_FALSE(check_collision_circles({{0, 0, 10}}, {{20, 0, 10}}).collided);
}

TEST(CircleOverlap, CoincidentCentresUseTheHashDirection) {
    const CircleChain a = {{50, 50, 10}};
    const Contact ab = check_collision_circles(a, a, "pet-sprite-1", "pet-sprite-2");
    const Contact ba = check_collision_circles(a, a, "pet-sprite-2", "pet-sprite-1");
    const Vec2 u = stable_hash_direction("pet-sprite-1", "pet-sprite-2");
    EXPECT_EQ(ab.nx, u.x);
    EXPECT_EQ(ab.ny, u.y);
    EXPECT_EQ(ba.nx, -u.x);
    EXPECT_EQ(ba.ny, -u.y);
    EXPECT_DOUBLE_EQ(ab.overlap, 20.0);
}

TEST(SweptChains, BodyPassingThroughIsCaughtAtFirstTouch) {
    // A moves 300 px right in one tick straight through B; neither snapshot
    // overlaps.
    const CircleChain a_prev = {{0, 0, 20}};
    const CircleChain a_curr = {{300, 0, 20}};
    const CircleChain b = {{150, 0, 20}};
    const TimedContact hit = swept_circle_chain_collision_at_t(a_prev, a_curr, b, b);
    ASSERT_TRUE(hit.contact.collided);
    EXPECT_DOUBLE_EQ(hit.t, 110.0 / 300.0);
    EXPECT_DOUBLE_EQ(hit.contact.nx, 1.0);
    EXPECT_DOUBLE_EQ(hit.contact.ny, 0.0);
    EXPECT_DOUBLE_EQ(hit.contact.overlap, 1.0);
    EXPECT_DOUBLE_EQ(hit.contact.contact_x, 110.0);
    EXPECT_EQ(swept_circle_chain_collision(a_prev, a_curr, b, b), hit.contact);
}

TEST(SweptChains, NormalAtFirstTouchNotAtClosestApproach) {
    // A passes B off-centre: at first touch the line of centres is oblique,
    // while the closest-approach normal would be straight down.
    const CircleChain a_prev = {{-100, 0, 10}};
    const CircleChain a_curr = {{100, 0, 10}};
    const CircleChain b = {{0, 12, 10}};
    const TimedContact hit = swept_circle_chain_collision_at_t(a_prev, a_curr, b, b);
    ASSERT_TRUE(hit.contact.collided);
    const double touch_x = -std::sqrt(400.0 - 144.0);  // A's centre at first touch
    EXPECT_NEAR(hit.contact.contact_x, touch_x, 1e-9);
    EXPECT_NEAR(hit.contact.nx, -touch_x / 20.0, 1e-12);
    EXPECT_NEAR(hit.contact.ny, 12.0 / 20.0, 1e-12);
}

TEST(SweptChains, MissesAndEarliestPair) {
    const CircleChain b = {{150, 0, 20}};
    // Already overlapping at the start: left to the overlap test.
    EXPECT_FALSE(swept_circle_chain_collision({{140, 0, 20}}, {{300, 0, 20}}, b, b).collided);
    // No relative motion.
    EXPECT_FALSE(
        swept_circle_chain_collision({{0, 0, 20}}, {{50, 0, 20}}, {{150, 0, 20}}, {{200, 0, 20}})
            .collided);
    // Paths never come within the radius sum.
    EXPECT_FALSE(swept_circle_chain_collision({{0, 100, 20}}, {{300, 100, 20}}, b, b).collided);
    // Touch would happen after this tick.
    EXPECT_FALSE(swept_circle_chain_collision({{0, 0, 20}}, {{100, 0, 20}}, b, b).collided);
    // Of two circles of A, the one that touches first wins; pairing stops at
    // the shorter snapshot.
    const CircleChain prev = {{0, 0, 20}, {-80, 0, 20}, {-500, 0, 20}};
    const CircleChain curr = {{300, 0, 20}, {220, 0, 20}};
    const TimedContact hit = swept_circle_chain_collision_at_t(prev, curr, b, b);
    EXPECT_DOUBLE_EQ(hit.t, 110.0 / 300.0);
}

TEST(EllipseTest, OverlapNormalAndContact) {
    const Contact c = check_collision_ellipse(0, 0, 50, 30, 80, 0, 50, 30);
    ASSERT_TRUE(c.collided);
    EXPECT_DOUBLE_EQ(c.nx, 1.0);
    EXPECT_DOUBLE_EQ(c.overlap, 20.0);
    EXPECT_DOUBLE_EQ(c.contact_x, 50.0);
    // Inside the bounding boxes but outside the normalised ellipse.
    EXPECT_FALSE(check_collision_ellipse(0, 0, 50, 30, 90, 50, 50, 30).collided);
    EXPECT_FALSE(check_collision_ellipse(0, 0, 50, 30, 100, 0, 50, 30).collided);
    const Contact same = check_collision_ellipse(5, 5, 50, 30, 5, 5, 40, 20, "b", "a");
    const Vec2 u = stable_hash_direction("b", "a");
    EXPECT_EQ(same.nx, u.x);
    EXPECT_EQ(same.ny, u.y);
    EXPECT_DOUBLE_EQ(same.overlap, 50.0);
}

TEST(MemberTest, ChainsBehindBroadPhaseElseEllipse) {
    MemberState a = pet_member("pet-sprite-1", 0, 0, 100, 100, 0.72);
    MemberState b = pet_member("pet-sprite-2", 90, 0, 100, 100, 0.72);
    Contact c = check_collision_members(a, b);
    ASSERT_TRUE(c.collided);
    EXPECT_DOUBLE_EQ(c.overlap, 10.0);
    // Shifting B by 20 px separates them, exactly as moved copies would.
    EXPECT_FALSE(check_collision_members_shifted(a, {}, b, {20, 0}).collided);
    b.circles.clear();
    c = check_collision_members(a, b);
    ASSERT_TRUE(c.collided);
    EXPECT_DOUBLE_EQ(c.overlap, 10.0);
    EXPECT_DOUBLE_EQ(c.contact_x, 100.0);
    // The broad phase: chains that would touch are ignored when the body
    // rectangles do not overlap.
    MemberState far = pet_member("pet-sprite-3", 100, 0, 100, 100, 0.72);
    far.circles = {{60, 50, 30}};
    EXPECT_FALSE(check_collision_members(a, far).collided);
}

}  // namespace
}  // namespace pet::motion
