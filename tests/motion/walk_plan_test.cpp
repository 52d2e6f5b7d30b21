// The walk planner: whole gait loops within the room on either side.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "pet/motion/behavior_roll.h"
#include "tests/motion/scripted_behavior_random.h"

namespace pet::motion {
namespace {

using testing::ScriptedBehaviorRandom;

TEST(BehaviorWalk, PlansWholeLoopsWithinTheRoom) {
    struct Case {
        const char* name;
        int width;      // of the bounds
        double x;       // body left (canvas = body here)
        int far_asked;  // the distance drawn (randint answers its top)
        std::optional<int> loops;
        double distance;
    };
    // Body 100 wide, margin 20: the centre reaches 70..width − 71.
    const Case cases[] = {
        {"30 px left and 50 px right: no walk", 221, 50, 240, std::nullopt, 0},
        {"130 px asked: one loop of 120", 1000, 400, 130, 1, 120},
        {"190 px asked with room for 240: two loops", 1000, 400, 190, 2, 240},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedBehaviorRandom rng;
        rng.next_index = 1;  // rightwards when both sides have room
        const WalkLimits limits{QRect(0, 0, c.width, 400), 20, 60, c.far_asked};
        const auto gait = [](const std::string&) -> std::optional<WalkGait> {
            return WalkGait{120.0, 0.8, {}, 10};
        };
        const BodyGeometry body{0, 0, 100, 100};
        const std::optional<WalkPlan> plan =
            plan_walk(QPointF(c.x, 150), body, limits, {"walk"}, std::nullopt, gait, rng);
        if (!c.loops) {
            EXPECT_FALSE(plan);
            continue;
        }
        ASSERT_TRUE(plan);
        EXPECT_EQ(plan->loops, *c.loops);
        EXPECT_DOUBLE_EQ(plan->target.x() - c.x, c.distance);
        EXPECT_DOUBLE_EQ(plan->duration, *c.loops * 0.8);
        EXPECT_EQ(plan->facing, Facing::Right);
    }
    // One loop where two would not fit: 190 asked, 200 px of room.
    ScriptedBehaviorRandom rng;
    rng.next_index = 1;
    const std::optional<WalkPlan> near_edge = plan_walk(
        QPointF(679, 150), {0, 0, 100, 100}, {QRect(0, 0, 1000, 400), 20, 60, 190}, {"walk"},
        std::nullopt,
        [](const std::string&) {
            return std::optional(WalkGait{120.0, 0.8, {}, 10});
        },
        rng);
    ASSERT_TRUE(near_edge);
    EXPECT_EQ(near_edge->loops, 1);
    EXPECT_DOUBLE_EQ(near_edge->target.x() - 679, 120);
}

}  // namespace
}  // namespace pet::motion
