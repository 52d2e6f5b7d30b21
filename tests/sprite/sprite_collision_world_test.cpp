#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "pet/motion/collision_shapes.h"
#include "pet/sprite/sprite_collision_world.h"
#include "pet/sprite/sprite_physics.h"
#include "tests/sprite/sprite_scene.h"
#include "tests/support/fake_clock.h"

namespace pet::sprite {
namespace {

using testing::FakeClock;
using testing::SpriteScene;

class SpriteCollisionWorldTest : public ::testing::Test {
  protected:
    SpriteScene scene;
    FakeClock clock;
    SpriteCollisionWorld world{CollisionTunables{}, clock.fn()};
    std::vector<CollisionEvent> events;

    void SetUp() override {
        world.add_collision_listener([this](const CollisionEvent& e) { events.push_back(e); });
    }
    std::vector<motion::ImpulseResult> tick() {
        clock.advance(0.016);
        return world.tick(scene.sprites(), 0.016);
    }
};

TEST_F(SpriteCollisionWorldTest, AStillSceneSolvesNothingUntilASwitchOrVisibilityChanges) {
    PetSprite& a = scene.add({100, 300});
    scene.add({400, 300});
    tick();
    EXPECT_EQ(world.solved_ticks(), 1);
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(tick().empty());
    }
    EXPECT_EQ(world.solved_ticks(), 1);

    a.set_collision_enabled(false);
    tick();
    EXPECT_EQ(world.solved_ticks(), 2);
    tick();
    EXPECT_EQ(world.solved_ticks(), 2);
    a.set_visible(false);
    tick();
    EXPECT_EQ(world.solved_ticks(), 3);
    // A registered static member is a change too.
    world.add_static_member(motion::ISLAND_MEMBER_ID, 1000, 0, 400, 44);
    tick();
    EXPECT_EQ(world.solved_ticks(), 4);
    tick();
    EXPECT_EQ(world.solved_ticks(), 4);
    world.remove_static_member("not registered");
    tick();
    EXPECT_EQ(world.solved_ticks(), 4);
    world.remove_static_member(motion::ISLAND_MEMBER_ID);
    tick();
    EXPECT_EQ(world.solved_ticks(), 5);
    EXPECT_TRUE(world.static_member_ids().empty());
}

TEST_F(SpriteCollisionWorldTest, AHardMeetingIsOneEventAndKnocksTheStruckPetIntoFlight) {
    struct Case {
        double speed;
        std::size_t events;
        motion::InteractionState struck;
    };
    // Equal masses and e = 0.82: each pet changes by 0.91 × the closing speed.
    for (const Case c : {Case{800.0, 1, motion::InteractionState::Thrown},
                         Case{340.0, 1, motion::InteractionState::Thrown},
                         Case{200.0, 0, motion::InteractionState::Normal}}) {
        SpriteScene local;
        SpriteCollisionWorld w(CollisionTunables{}, clock.fn());
        std::vector<CollisionEvent> seen;
        w.add_collision_listener([&](const CollisionEvent& e) { seen.push_back(e); });
        PetSprite& mover = local.add({100, 300});
        PetSprite& struck = local.add({300, 300});
        w.tick(local.sprites());
        // The mover walks into the other pet between two ticks.
        mover.set_velocity(QPointF(c.speed, 0));
        mover.set_pos(mover.pos() + QPointF(105, 0));
        w.tick(local.sprites());
        for (int i = 0; i < 10; ++i) {
            // Both go their ways; the pair must not fire again.
            for (PetSprite* s : local.sprites()) {
                s->set_pos(s->pos() + s->velocity() * 0.016);
            }
            w.tick(local.sprites());
        }
        ASSERT_EQ(seen.size(), c.events) << c.speed;
        EXPECT_EQ(struck.interaction_state(), c.struck) << c.speed;
        if (c.events == 1) {
            EXPECT_EQ(seen[0].a, sprite_member_id(mover));
            EXPECT_EQ(seen[0].b, sprite_member_id(struck));
            EXPECT_GT(seen[0].j, 0.0);
            EXPECT_NEAR(seen[0].nx, 1.0, 1e-6);
            EXPECT_GT(struck.velocity().x(), 0.8 * 0.91 * c.speed);
        } else {
            EXPECT_EQ(struck.velocity(), QPointF(0, 0));  // only pushed apart
        }
    }
}

TEST_F(SpriteCollisionWorldTest, APetPassingThroughAnotherBetweenTwoTicksStillHitsIt) {
    PetSprite& fast = scene.add({100, 300});
    PetSprite& other = scene.add({400, 300});
    PetSprite& shown = scene.add({250, 300});
    shown.set_visible(false);
    tick();
    // Past the other pet in one tick, no overlap in either snapshot.
    fast.set_velocity(QPointF(4000, 0));
    fast.set_pos(fast.pos() + QPointF(450, 0));
    // A pet shown again has no swept contact on its first tick, although the
    // fast one crossed where it stands.
    shown.set_visible(true);
    const auto results = tick();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].pair, motion::pair_key(sprite_member_id(fast), sprite_member_id(other)));
    EXPECT_GT(results[0].j, 0.0);
    EXPECT_EQ(other.interaction_state(), motion::InteractionState::Thrown);
    EXPECT_EQ(events.size(), 1u);
}

TEST_F(SpriteCollisionWorldTest, ADraggedPetPushesButIsNeverPushed) {
    PetSprite& dragged = scene.add({100, 300});
    PetSprite& resting = scene.add({190, 300});
    dragged.on_press(dragged.pos() + QPointF(150, 100));
    dragged.begin_drag();
    const QPointF held = dragged.pos();
    tick();
    EXPECT_EQ(dragged.pos(), held);
    EXPECT_EQ(dragged.velocity(), QPointF(0, 0));
    // The resting pet takes the whole 10 px overlap (less the 0.5 px slop).
    EXPECT_GE(SpriteScene::body_top_left(resting).x(), 190.0 + 9.0);
    EXPECT_EQ(resting.interaction_state(), motion::InteractionState::Normal);

    // Dragged fast into the resting pet: the sampled drag velocity (at most
    // 3000 px/s) knocks it away; the dragged side is never a hit.
    tick();
    dragged.on_move(dragged.pos() + QPointF(150, 100) + QPointF(60, 0));
    tick();
    EXPECT_EQ(resting.interaction_state(), motion::InteractionState::Thrown);
    EXPECT_GT(resting.velocity().x(), 300.0);
    EXPECT_LE(resting.velocity().x(), 3000.0);
    EXPECT_EQ(dragged.interaction_state(), motion::InteractionState::Drag);
    EXPECT_EQ(events.size(), 1u);
}

TEST_F(SpriteCollisionWorldTest, ASecondPositionOnlySeparationWithinTheDebounceIsDropped) {
    PetSprite& a = scene.add({100, 300});
    PetSprite& b = scene.add({195, 300});
    tick();
    const double gap = SpriteScene::body_top_left(b).x() - SpriteScene::body_top_left(a).x();
    EXPECT_GT(gap, 95.0);  // pushed apart, no velocity, no event
    EXPECT_EQ(a.velocity(), QPointF(0, 0));
    EXPECT_TRUE(events.empty());

    const auto overlap_again = [&] {
        a.set_pos(QPointF(100, 300) - QPointF(SpriteScene::BODY_OFFSET));
        b.set_pos(QPointF(195, 300) - QPointF(SpriteScene::BODY_OFFSET));
    };
    overlap_again();
    clock.advance(0.1);
    tick();
    EXPECT_EQ(SpriteScene::body_top_left(b).x(), 195.0);  // suppressed

    overlap_again();
    clock.advance(0.3);
    tick();
    EXPECT_GT(SpriteScene::body_top_left(b).x(), 195.0);
}

TEST_F(SpriteCollisionWorldTest, APetThrownAtTheIslandBouncesOffIt) {
    // A tall island so that gravity cannot carry the pet under it.
    world.add_static_member(motion::ISLAND_MEMBER_ID, 400, 100, 200, 600);
    PetSprite& pet = scene.add({100, 300});
    pet.set_interaction_state(motion::InteractionState::Thrown);
    pet.set_velocity(QPointF(600, -100));
    ThrowPhysicsController physics(QRectF(0, 0, 2000, 1200));
    bool bounced = false;
    for (int i = 0; i < 60 && !bounced; ++i) {
        tick();
        physics.tick(scene.sprites(), 0.016);
        bounced = pet.velocity().x() < 0.0;
        ASSERT_LT(SpriteScene::body_top_left(pet).x() + 100.0, 400.0 + 20.0);
    }
    EXPECT_TRUE(bounced);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front().a, motion::ISLAND_MEMBER_ID);
    EXPECT_EQ(events.front().b, sprite_member_id(pet));
    EXPECT_EQ(pet.interaction_state(), motion::InteractionState::Thrown);
}

TEST_F(SpriteCollisionWorldTest, AThrownPetLyingOnTheIslandSettlesAfterSixQuietTicks) {
    // The pet's lowest circle hangs 1 px above the capsule.
    world.add_static_member(motion::ISLAND_MEMBER_ID, 50, 421, 300, 60,
                            capsule_circles(50, 421, 300, 60));
    PetSprite& pet = scene.add({100, 300});
    pet.set_interaction_state(motion::InteractionState::Thrown);
    pet.set_velocity(QPointF(0, 80));
    for (int i = 0; i < 3; ++i) {
        tick();
    }
    pet.set_velocity(QPointF(0, 120));  // one fast tick starts the count again
    tick();
    pet.set_velocity(QPointF(0, 80));
    for (int i = 0; i < 5; ++i) {
        tick();
        ASSERT_EQ(pet.interaction_state(), motion::InteractionState::Thrown) << i;
    }
    tick();
    EXPECT_EQ(pet.interaction_state(), motion::InteractionState::Normal);
    EXPECT_EQ(pet.velocity(), QPointF(0, 0));
    EXPECT_TRUE(events.empty());
}

TEST_F(SpriteCollisionWorldTest, SwitchedOffPetsPassThroughPetsButMeetTheIsland) {
    PetSprite& off = scene.add({100, 300});
    PetSprite& other = scene.add({150, 300});
    off.set_collision_enabled(false);
    EXPECT_TRUE(tick().empty());
    EXPECT_EQ(SpriteScene::body_top_left(other).x(), 150.0);

    world.add_static_member(motion::ISLAND_MEMBER_ID, 180, 300, 200, 120);
    const auto results = tick();
    ASSERT_EQ(results.size(), 2u);  // each pet with the island, not with each other
    for (const motion::ImpulseResult& r : results) {
        EXPECT_EQ(r.a, motion::ISLAND_MEMBER_ID);
    }
}

TEST_F(SpriteCollisionWorldTest, APeekingPetIsIgnoredByTheIslandButNotByPets) {
    PetSprite& peeking = scene.add({100, 300});
    scene.add({180, 300});
    world.add_static_member(motion::ISLAND_MEMBER_ID, 120, 380, 200, 120);
    peeking.set_probe_pose(45.0, 0.5);
    const auto results = tick();
    std::set<std::string> pairs;
    for (const motion::ImpulseResult& r : results) {
        pairs.insert(r.pair);
    }
    EXPECT_EQ(
        pairs,
        (std::set<std::string>{
            motion::pair_key(sprite_member_id(peeking), sprite_member_id(*scene.sprites()[1])),
            motion::pair_key(motion::ISLAND_MEMBER_ID, sprite_member_id(*scene.sprites()[1]))}));
}

TEST_F(SpriteCollisionWorldTest, AnIslandVelocityCountsOnlyWhileFresh) {
    // The island moves left into a resting pet: while its measurement is
    // fresh it knocks the pet away, once 0.15 s old it only pushes.
    for (const double age : {0.0, 0.2}) {
        SpriteScene local;
        SpriteCollisionWorld w(CollisionTunables{}, clock.fn());
        int hits = 0;
        const CollisionListenerId counter =
            w.add_collision_listener([&](const CollisionEvent&) { ++hits; });
        const CollisionListenerId removed =
            w.add_collision_listener([](const CollisionEvent&) { FAIL() << "removed listener"; });
        w.remove_collision_listener(removed);
        PetSprite& pet = local.add({100, 300});
        w.add_static_member(motion::ISLAND_MEMBER_ID, 195, 300, 200, 120, {}, -400.0, 0.0);
        clock.advance(age);
        w.tick(local.sprites());
        EXPECT_EQ(hits, age == 0.0 ? 1 : 0) << age;
        EXPECT_EQ(pet.interaction_state(),
                  age == 0.0 ? motion::InteractionState::Thrown : motion::InteractionState::Normal);
        EXPECT_EQ(pet.velocity().x() < 0.0, age == 0.0) << age;
        w.remove_collision_listener(counter);
    }
}

TEST(CapsuleChain, EvenlySpreadCirclesWithoutGaps) {
    const motion::CircleChain chain = capsule_circles(0, 0, 400, 80);
    ASSERT_EQ(chain.size(), 18u);
    EXPECT_DOUBLE_EQ(chain.front().x, 22.0);
    EXPECT_DOUBLE_EQ(chain.back().x, 378.0);
    EXPECT_DOUBLE_EQ(chain.front().y, 22.0);
    EXPECT_DOUBLE_EQ(chain.front().r, 22.0);
    EXPECT_NEAR(chain[1].x - chain[0].x, 20.94, 0.01);
    const motion::CircleChain dot = capsule_circles(10, 0, 30, 40);
    ASSERT_EQ(dot.size(), 1u);
    EXPECT_DOUBLE_EQ(dot.front().x, 25.0);
}

}  // namespace
}  // namespace pet::sprite
