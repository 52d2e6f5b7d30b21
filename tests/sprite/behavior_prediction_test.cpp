// The behaviour's default predictor: the media prewarm rolling the pet's
// own pools with the controller's random source.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "pet/sprite/behavior_controller.h"
#include "tests/sprite/behavior_fixture.h"

namespace pet::sprite {
namespace {

using testing::RecordingPrewarmQueue;
using testing::ScriptedBehaviorRandom;

TEST(DefaultPredictor, RollsNearTheEndWarmsAndIsPlayedByTheRoll) {
    std::unique_ptr<testing::FakeClipLibrary> library = testing::make_behavior_library();
    ScriptedBehaviorRandom rng;
    RecordingPrewarmQueue queue;
    BehaviorController controller{QRect(0, 0, 3000, 1000), &rng};
    controller.set_prewarm_queue(&queue);
    PetSprite sprite{library.get(), QPointF(1180, 300), motion::Facing::Left, 1.0};
    const auto tick = [&](double dt) { controller.tick({&sprite}, dt); };

    tick(0.25);  // binds idle_a (1 s)
    ASSERT_EQ(controller.anim_of(sprite), "idle_a");
    tick(0.25);
    tick(0.25);
    EXPECT_EQ(rng.uniform_draws, 0);
    EXPECT_TRUE(queue.jobs.empty());
    // 0.25 s left: one roll in the act branch, the second act picked.
    rng.uniforms = {0.5};
    rng.next_index = 1;
    tick(0.25);
    EXPECT_EQ(rng.uniform_draws, 1);
    ASSERT_EQ(queue.jobs.size(), 1u);
    queue.run_all();
    EXPECT_EQ(library->clip("act_b")->first_frame_warms, 1);
    // The end plays the prediction without another roll.
    tick(0.25);
    EXPECT_EQ(controller.state_of(sprite), motion::BehaviorState::Acts);
    EXPECT_EQ(controller.anim_of(sprite), "act_b");
    EXPECT_EQ(rng.uniform_draws, 1);
}

// A consumed prediction is played by the pool its name is in, without the
// facing rule that the behaviour's own roll applies to idles and turns.
TEST(DefaultPredictor, APredictedNameIsPlayedByItsPoolWithoutTheFacingRule) {
    struct Case {
        const char* name;
        double x;  // cx = x + 320; the middle band is 1338..1662
        motion::Facing facing;
        bool with_turns;
        double r;  // the predictor's one uniform draw
        motion::BehaviorState played;
        std::string anim;
        motion::Facing facing_after;  // one second later
    };
    const Case cases[] = {
        {"a turn flips a pet that already looks inward", 500, motion::Facing::Right, true, 0.35,
         motion::BehaviorState::Turn, "turn_a", motion::Facing::Left},
        {"an idle does not turn a pet that looks outward", 500, motion::Facing::Left, true, 0.1,
         motion::BehaviorState::Idle, "idle_b", motion::Facing::Left},
        {"the turn bucket of a character without turns is an action", 1180, motion::Facing::Left,
         false, 0.35, motion::BehaviorState::Acts, "act_a", motion::Facing::Left},
        {"a walk plans a walk with the predicted animation", 1180, motion::Facing::Left, true, 0.9,
         motion::BehaviorState::Move, "walk_a", motion::Facing::Left},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::BehaviorCharacter ch;
        if (!c.with_turns) {
            ch.turns.clear();
        }
        std::unique_ptr<testing::FakeClipLibrary> library = testing::make_behavior_library(ch);
        ScriptedBehaviorRandom rng;
        RecordingPrewarmQueue queue;
        BehaviorController controller{QRect(0, 0, 3000, 1000), &rng};
        controller.set_prewarm_queue(&queue);
        PetSprite sprite{library.get(), QPointF(c.x, 300), c.facing, 1.0};
        const auto tick = [&](double dt) { controller.tick({&sprite}, dt); };

        tick(0.25);  // binds idle_a (1 s)
        tick(0.25);
        tick(0.25);
        rng.uniforms = {c.r};
        tick(0.25);  // 0.25 s left: the prediction is rolled
        ASSERT_EQ(rng.uniform_draws, 1);
        tick(0.25);  // the end plays it, with no roll of its own
        EXPECT_EQ(controller.state_of(sprite), c.played);
        EXPECT_EQ(controller.anim_of(sprite), c.anim);
        EXPECT_EQ(rng.uniform_draws, 1);
        tick(1.0);
        EXPECT_EQ(sprite.facing(), c.facing_after);
    }
}

}  // namespace
}  // namespace pet::sprite
