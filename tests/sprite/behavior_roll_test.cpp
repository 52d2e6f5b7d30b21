#include <gtest/gtest.h>

#include <map>

#include "pet/media/predictive_prewarm.h"
#include "pet/motion/behavior_roll.h"
#include "pet/sprite/behavior_controller.h"
#include "tests/sprite/behavior_fixture.h"

namespace pet::sprite {
namespace {

using media::roll_bucket;
using media::RollBucket;
using testing::BehaviorCharacter;
using testing::ScriptedBehaviorRandom;

// The process generator seeded, remembering the last uniform draw.
class RecordingRandom final : public RandomSource {
  public:
    explicit RecordingRandom(std::uint32_t seed) : inner_(seed) {}
    int randint(int lo, int hi) override { return inner_.randint(lo, hi); }
    std::size_t pick_index(std::size_t count) override { return inner_.pick_index(count); }
    double uniform() override {
        ++draws;
        last = inner_.uniform();
        return last;
    }
    int draws = 0;
    double last = 0.0;

  private:
    StdRandomSource inner_;
};

const QRect WIDE(0, 0, 3000, 1000);

// Rolls follow at once: idles, actions and turns take no time, and a walk
// one short loop.
std::unique_ptr<testing::FakeClipLibrary> quick_library() {
    BehaviorCharacter ch;
    ch.duration = 0.0;
    auto library = testing::make_behavior_library(ch);
    library->set_duration("walk_a", 0.01);
    return library;
}

TEST(BehaviorRoll, OddsOverManyRollsAndTurnsOnlyFlipPetsLookingOutward) {
    auto library = quick_library();
    RecordingRandom rng(20261214);
    BehaviorController controller(WIDE, &rng);
    PetSprite sprite(library.get(), QPointF(1180, 300), motion::Facing::Left, 1.0);
    std::map<RollBucket, int> buckets;
    std::map<motion::BehaviorState, int> after_walk;
    int outward_turns = 0;
    constexpr int ROLLS = 100000;
    while (rng.draws < ROLLS) {
        const int draws_before = rng.draws;
        const motion::Facing facing_before = sprite.facing();
        const std::optional<motion::Facing> want = testing::expected_inward(sprite, WIDE);
        controller.tick({&sprite}, 0.1);
        if (rng.draws == draws_before) {
            continue;
        }
        ASSERT_EQ(rng.draws, draws_before + 1);
        const RollBucket bucket = roll_bucket(rng.last);
        ++buckets[bucket];
        const motion::BehaviorState state = *controller.state_of(sprite);
        switch (bucket) {
            case RollBucket::Idle:
            case RollBucket::Turn:
                // Looking inward (or standing in the middle band): no turn.
                ASSERT_EQ(state, want && *want != facing_before ? motion::BehaviorState::Turn
                                                                : motion::BehaviorState::Idle);
                ASSERT_EQ(sprite.facing(), facing_before);
                outward_turns += state == motion::BehaviorState::Turn;
                break;
            case RollBucket::Act:
                ASSERT_EQ(state, motion::BehaviorState::Acts);
                break;
            case RollBucket::Walk:
                ++after_walk[state];
                ASSERT_TRUE(state == motion::BehaviorState::Move ||
                            state == motion::BehaviorState::Turn);
                break;
        }
    }
    const auto share = [&](RollBucket b) { return double(buckets[b]) / ROLLS; };
    EXPECT_NEAR(share(RollBucket::Idle), 0.30, 0.01);
    EXPECT_NEAR(share(RollBucket::Turn), 0.10, 0.01);
    EXPECT_NEAR(share(RollBucket::Act), 0.40, 0.01);
    EXPECT_NEAR(share(RollBucket::Walk), 0.20, 0.01);
    // The pet did get around: walks both ways, some starting with a turn.
    EXPECT_GT(after_walk[motion::BehaviorState::Move], 0);
    EXPECT_GT(after_walk[motion::BehaviorState::Turn], 0);
    EXPECT_GT(outward_turns, 0);
}

struct RollCase {
    const char* name;
    double r;
    double x;  // sprite x; cx = x + 320 at scale 1, band 1338..1662
    motion::Facing facing;
    bool no_move;
    motion::BehaviorState expected;
    motion::Facing facing_after_end;
};

TEST(BehaviorRoll, OutcomeOfOneRoll) {
    const RollCase cases[] = {
        {"turn bucket, left of the band looking left", 0.35, 500, motion::Facing::Left, false,
         motion::BehaviorState::Turn, motion::Facing::Right},
        {"turn bucket, left of the band looking inward", 0.35, 500, motion::Facing::Right, false,
         motion::BehaviorState::Idle, motion::Facing::Right},
        {"idle bucket, right of the band looking right", 0.1, 2200, motion::Facing::Right, false,
         motion::BehaviorState::Turn, motion::Facing::Left},
        {"idle bucket inside the band", 0.1, 1180, motion::Facing::Left, false,
         motion::BehaviorState::Idle, motion::Facing::Left},
        {"turn bucket inside the band", 0.35, 1180, motion::Facing::Right, false,
         motion::BehaviorState::Idle, motion::Facing::Right},
        {"action bucket", 0.5, 500, motion::Facing::Left, false, motion::BehaviorState::Acts,
         motion::Facing::Left},
        {"walk bucket with walks switched off", 0.9, 1180, motion::Facing::Left, true,
         motion::BehaviorState::Acts, motion::Facing::Left},
    };
    for (const RollCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto library = testing::make_behavior_library();
        ScriptedBehaviorRandom rng;
        BehaviorController controller(WIDE, &rng);
        controller.set_predict_enabled(false);
        controller.set_no_move(c.no_move);
        PetSprite sprite(library.get(), QPointF(c.x, 300), c.facing, 1.0);
        controller.tick({&sprite}, 0.0);  // binds the first idle
        ASSERT_EQ(controller.state_of(sprite), motion::BehaviorState::Idle);
        rng.uniforms = {c.r};
        controller.tick({&sprite}, 1.0);  // the idle ends: the roll
        EXPECT_EQ(controller.state_of(sprite), c.expected);
        rng.fallback_uniform = 0.5;
        controller.tick({&sprite}, 1.0);  // that state ends in turn
        EXPECT_EQ(sprite.facing(), c.facing_after_end);
    }
}

}  // namespace
}  // namespace pet::sprite
