// The behaviour's default predictor: the media prewarm rolling the pet's
// own pools with the controller's random source.
#include <gtest/gtest.h>

#include <string>

#include "pet/sprite/behavior_controller.h"
#include "tests/sprite/behavior_fixture.h"

namespace pet::motion {
namespace {

using testing::RecordingPrewarmQueue;
using testing::ScriptedBehaviorRandom;

TEST(DefaultPredictor, RollsNearTheEndWarmsAndIsPlayedByTheRoll) {
    std::unique_ptr<testing::FakeClipLibrary> library = testing::make_behavior_library();
    ScriptedBehaviorRandom rng;
    RecordingPrewarmQueue queue;
    BehaviorController controller{QRect(0, 0, 3000, 1000), &rng};
    controller.set_prewarm_queue(&queue);
    PetSprite sprite{library.get(), QPointF(1180, 300), Facing::Left, 1.0};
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
    EXPECT_EQ(controller.state_of(sprite), BehaviorState::Acts);
    EXPECT_EQ(controller.anim_of(sprite), "act_b");
    EXPECT_EQ(rng.uniform_draws, 1);
}

}  // namespace
}  // namespace pet::motion
