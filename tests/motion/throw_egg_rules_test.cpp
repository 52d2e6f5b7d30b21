// The throw egg's rules: the head-first angle, when it follows, and which
// ends of the area are boundaries.
#include <gtest/gtest.h>

#include "pet/motion/throw_egg_rules.h"

namespace pet::motion {
namespace {

const QRect AREA(0, 0, 1920, 1080);

TEST(ThrowEggRules, TheFrameTopFollowsTheVelocityAboveTheThresholdOfTheMoment) {
    EXPECT_DOUBLE_EQ(head_first_angle(10, 0), 90.0);
    EXPECT_DOUBLE_EQ(head_first_angle(0, 10), 180.0);
    EXPECT_DOUBLE_EQ(head_first_angle(0, -10), 0.0);
    EXPECT_DOUBLE_EQ(head_first_angle(-10, 0), 270.0);
    struct Case {
        double speed;
        bool touching;
        bool follows;
    } cases[] = {{149.9, false, false}, {150.0, false, true}, {779.9, true, false},
                 {780.0, true, true},   {0.0, false, false},  {2000.0, true, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(followed_angle(c.speed, 0.0, c.touching).has_value(), c.follows)
            << c.speed << " " << c.touching;
    }
}

TEST(ThrowEggRules, OnlyTheSidesAndTheFloorAreBoundaries) {
    // The scene's body sits at (110, 45) in its canvas, 100 × 120.
    const QRect canvas(0, 0, 320, 180);
    const QRect body(110, 45, 100, 120);
    const ActivityBounds range = sprite_activity_bounds(body, canvas, QRectF(AREA));
    EXPECT_DOUBLE_EQ(range.left, -110.0);
    EXPECT_DOUBLE_EQ(range.top, -45.0);
    EXPECT_DOUBLE_EQ(range.right, 1920.0 - 110.0 - 100.0);
    EXPECT_DOUBLE_EQ(range.bottom, 1080.0 - 45.0 - 120.0);
    EXPECT_TRUE(touching_boundary({-110.0, 300.0}, range));
    EXPECT_TRUE(touching_boundary({1710.0, 300.0}, range));
    EXPECT_TRUE(touching_boundary({500.0, 915.0}, range));
    EXPECT_FALSE(touching_boundary({500.0, -45.0}, range));  // the ceiling
    EXPECT_FALSE(touching_boundary({500.0, 914.9}, range));
    // An area narrower than the body: the range collapses onto its left end.
    const ActivityBounds narrow = sprite_activity_bounds(body, canvas, QRectF(0, 0, 50, 1080));
    EXPECT_DOUBLE_EQ(narrow.right, narrow.left);
}

}  // namespace
}  // namespace pet::motion
