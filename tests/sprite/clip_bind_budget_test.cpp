#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "pet/sprite/behavior_controller.h"
#include "pet/sprite/clip_bind_budget.h"
#include "tests/sprite/behavior_fixture.h"

namespace pet::sprite {
namespace {

using testing::ScriptedBehaviorRandom;

struct Pets {
    explicit Pets(int count) : library(testing::make_behavior_library()) {
        for (int i = 0; i < count; ++i) {
            sprites.push_back(std::make_unique<PetSprite>(library.get(), QPointF(100 + 10 * i, 300),
                                                          motion::Facing::Left, 1.0));
        }
    }
    std::vector<PetSprite*> all() const {
        std::vector<PetSprite*> out;
        for (const auto& sprite : sprites) {
            out.push_back(sprite.get());
        }
        return out;
    }
    int bound() const {
        int count = 0;
        for (const auto& sprite : sprites) {
            count += sprite->clip_name().has_value();
        }
        return count;
    }
    std::unique_ptr<testing::FakeClipLibrary> library;
    std::vector<std::unique_ptr<PetSprite>> sprites;
};

TEST(ClipBindBudget, EachTickServesTheLongestWaitersFirst) {
    Pets pets(5);
    ClipBindBudget budget(2);
    const auto asks = [&](std::vector<int> order) {
        std::vector<int> admitted;
        for (int i : order) {
            if (budget.take(*pets.sprites[i])) {
                admitted.push_back(i);
            }
        }
        budget.refill();
        return admitted;
    };
    EXPECT_EQ(asks({0, 1, 2, 3, 4}), (std::vector<int>{0, 1}));
    // Asking late does not lose a pet its place.
    EXPECT_EQ(asks({4, 3, 2}), (std::vector<int>{3, 2}));
    // One place is held for the pet still waiting; newcomers share the
    // rest and queue behind it.
    EXPECT_EQ(asks({0, 1, 4}), (std::vector<int>{0, 4}));
    EXPECT_EQ(asks({1}), (std::vector<int>{1}));
}

TEST(ClipBindBudget, VisiblePetsGoFirstAndAPetThatStopsAskingLeavesTheQueue) {
    Pets pets(3);
    ClipBindBudget budget(1);
    pets.sprites[0]->set_visible(false);
    // A hidden pet takes no free place; it waits to be served.
    EXPECT_FALSE(budget.take(*pets.sprites[0]));
    EXPECT_TRUE(budget.take(*pets.sprites[1]));
    EXPECT_FALSE(budget.take(*pets.sprites[2]));
    budget.refill();
    // The visible waiter is served before the older hidden one.
    EXPECT_FALSE(budget.take(*pets.sprites[0]));
    EXPECT_TRUE(budget.take(*pets.sprites[2]));
    budget.refill();
    EXPECT_TRUE(budget.take(*pets.sprites[0]));
    budget.refill();

    EXPECT_TRUE(budget.take(*pets.sprites[1]));
    EXPECT_FALSE(budget.take(*pets.sprites[2]));
    EXPECT_EQ(budget.waiting(), 1U);
    budget.refill();
    budget.refill();  // it did not ask during that tick
    EXPECT_EQ(budget.waiting(), 0U);
}

TEST(ClipBindBudget, RestoredPetsStartAndChainTheirClipsAFewPerTick) {
    Pets pets(10);
    ScriptedBehaviorRandom rng;
    BehaviorController controller(QRect(0, 0, 3000, 1000), &rng);
    controller.set_predict_enabled(false);
    ClipBindBudget budget(4);
    controller.set_bind_budget(&budget);
    const auto tick = [&](double dt) {
        budget.refill();
        controller.tick(pets.all(), dt);
    };
    tick(0.1);
    EXPECT_EQ(pets.bound(), 4);
    tick(0.1);
    EXPECT_EQ(pets.bound(), 8);
    tick(0.1);
    EXPECT_EQ(pets.bound(), 10);

    // Every first clip ends in the same tick: the next ones follow four
    // at a time, the pets that were first to wait first.
    const auto chained = [&] {
        std::vector<PetSprite*> out;
        for (PetSprite* sprite : pets.all()) {
            if (controller.state_of(*sprite) != motion::BehaviorState::Idle ||
                controller.anim_of(*sprite) != "idle_a") {
                out.push_back(sprite);
            }
        }
        return out;
    };
    rng.fallback_uniform = 0.6;  // an action after every idle
    tick(5.0);
    EXPECT_EQ(chained().size(), 4U);
    tick(0.1);
    EXPECT_EQ(chained().size(), 8U);
    // A click never waits for the allowance.
    PetSprite& last = *pets.sprites.back();
    ASSERT_EQ(controller.anim_of(last), "idle_a");
    EXPECT_TRUE(controller.on_sprite_clicked(last));
    EXPECT_EQ(controller.state_of(last), motion::BehaviorState::Click);
}

}  // namespace
}  // namespace pet::sprite
