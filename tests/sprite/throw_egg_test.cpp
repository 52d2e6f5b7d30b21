#include <gtest/gtest.h>

#include "pet/sprite/edge_peek_world.h"
#include "pet/sprite/pet_sprite.h"
#include "pet/sprite/sprite_collision_world.h"
#include "pet/sprite/throw_egg_world.h"
#include "tests/sprite/sprite_scene.h"
#include "tests/support/captured_log.h"
#include "tests/support/fake_clock.h"

namespace pet::sprite {
namespace {

using testing::CapturedLog;
using testing::FakeClock;
using testing::SpriteScene;

const QRect AREA(0, 0, 1920, 1080);
const QPointF IN_AIR(800, 400);  // body top-left

class ThrowEggTest : public ::testing::Test {
  protected:
    SpriteScene scene;
    SpriteThrowEggWorld eggs{QRectF(AREA)};

    PetSprite& flying(const QPointF& body_top_left, const QPointF& velocity) {
        PetSprite& sprite = scene.add(body_top_left);
        sprite.set_interaction_state(motion::InteractionState::Thrown);
        sprite.set_velocity(velocity);
        return sprite;
    }
    void tick() { eggs.tick(scene.sprites()); }
};

TEST_F(ThrowEggTest, AFlyingEggTurnsWithItsVelocityAndFreezesWhenSlow) {
    PetSprite& pet = flying(IN_AIR, {1200, 0});
    eggs.arm(pet);
    EXPECT_TRUE(eggs.active());
    tick();
    EXPECT_EQ(pet.throw_rotation(), 90.0);
    pet.set_velocity({0, 400});
    tick();
    EXPECT_EQ(pet.throw_rotation(), 180.0);
    pet.set_velocity({-100, 0});  // too slow in the air: the angle holds
    tick();
    EXPECT_EQ(pet.throw_rotation(), 180.0);
    EXPECT_TRUE(eggs.has_egg(pet));

    // The ceiling is no boundary: slow there, the angle still follows.
    pet.set_pos(QPointF(800, 0) - QPointF(SpriteScene::BODY_OFFSET));
    pet.set_velocity({-300, 0});
    tick();
    EXPECT_EQ(pet.throw_rotation(), 270.0);
    EXPECT_TRUE(eggs.has_egg(pet));
}

TEST_F(ThrowEggTest, SlowAtAnEdgeOrTheFloorLandedOrGrabbedTheEggEnds) {
    CapturedLog log;
    // Sliding along the floor: fast enough, it follows; below 780, upright.
    PetSprite& slider = flying({600, 960}, {1000, 0});
    PetSprite& lander = flying(IN_AIR, {300, 300});
    PetSprite& grabbed = flying({1200, 300}, {300, 300});
    for (PetSprite* sprite : scene.sprites()) {
        eggs.arm(*sprite);
    }
    tick();
    EXPECT_EQ(slider.throw_rotation(), 90.0);
    ASSERT_TRUE(eggs.has_egg(slider));
    slider.set_velocity({700, 10});
    lander.set_interaction_state(motion::InteractionState::Normal);
    grabbed.set_interaction_state(motion::InteractionState::Drag);
    tick();
    EXPECT_FALSE(eggs.active());
    for (PetSprite* sprite : scene.sprites()) {
        EXPECT_EQ(sprite->throw_rotation(), 0.0);
    }
    EXPECT_EQ(log.count_containing("[抛掷彩蛋] 结束 reason=touching_boundary"), 1);
    EXPECT_EQ(log.count_containing("[抛掷彩蛋] 结束 reason=settled"), 2);
    EXPECT_EQ(log.count_containing("[抛掷彩蛋] arm 角度跟随开始"), 3);
}

TEST_F(ThrowEggTest, AnotherPetEndsTheEggOnlyWhenItLeavesItSlow) {
    PetSprite& pet = flying(IN_AIR, {1200, 0});
    eggs.arm(pet);
    pet.set_velocity({900, 0});  // the post-impulse velocity
    eggs.on_probe_collision_throw(pet, false);
    EXPECT_TRUE(eggs.has_egg(pet));
    eggs.on_pet_contact(pet, 779.0);
    EXPECT_FALSE(eggs.has_egg(pet));

    // With an egg running, a collision is a pet contact whatever the peek says.
    eggs.arm(pet);
    pet.set_velocity({300, -400});
    eggs.on_probe_collision_throw(pet, true);
    EXPECT_FALSE(eggs.has_egg(pet));
}

TEST_F(ThrowEggTest, OnlyAPeekEndedByThisCollisionArms) {
    CapturedLog log;
    FakeClock clock;
    SpriteEdgeProbeWorld probe{[] { return true; }, AREA, clock.fn()};
    SpriteThrowEggWorld with_probe{QRectF(AREA), &probe};
    PetSprite& pet = flying(IN_AIR, {1200, 0});

    eggs.on_probe_collision_throw(pet, false);
    EXPECT_FALSE(eggs.has_egg(pet));
    eggs.on_probe_collision_throw(pet, std::nullopt);  // no pose, no peek world
    EXPECT_FALSE(eggs.has_egg(pet));
    pet.set_probe_pose(30.0, 1.0);  // a tilt alone shows a peek
    eggs.on_probe_collision_throw(pet, std::nullopt);
    EXPECT_TRUE(eggs.has_egg(pet));
    // With a peek world its word counts, not the pose.
    with_probe.on_probe_collision_throw(pet, std::nullopt);
    EXPECT_FALSE(with_probe.has_egg(pet));

    eggs.cancel_all();
    with_probe.arm(pet);
    with_probe.forget(pet);
    EXPECT_EQ(log.count_containing("[抛掷彩蛋] 结束 reason=cancel_all"), 1);
    EXPECT_EQ(log.count_containing("[抛掷彩蛋] 结束 reason=removed"), 1);
}

// The shell's wiring of one screen host: collision world, edge peek, throw
// egg, with the collision listener handing the peek's answer to the egg.
class EggHostTest : public ::testing::Test {
  protected:
    SpriteScene scene;
    FakeClock clock;
    SpriteCollisionWorld collisions{CollisionTunables{}, clock.fn()};
    SpriteEdgeProbeWorld probe{[] { return true; }, AREA, clock.fn()};
    SpriteThrowEggWorld eggs{QRectF(AREA), &probe};

    int hits = 0;

    void SetUp() override {
        collisions.add_collision_listener([this](const CollisionEvent& e) {
            ++hits;
            for (PetSprite* sprite : scene.sprites()) {
                const std::string id = sprite_member_id(*sprite);
                if (id == e.a || id == e.b) {
                    const bool cancelled = probe.on_sprite_collision_hit(*sprite);
                    eggs.on_probe_collision_throw(*sprite, cancelled);
                }
            }
        });
    }
    PetSprite& add(const QPointF& body_top_left) {
        PetSprite& sprite = scene.add(body_top_left);
        sprite.set_bounds(QRectF(AREA));
        return sprite;
    }
    void tick(double seconds) {
        clock.advance(seconds);
        collisions.tick(scene.sprites(), seconds);
        probe.tick(scene.sprites(), seconds);
        eggs.tick(scene.sprites(), seconds);
    }
    // `mover` runs leftward into whatever lies within `distance`, between
    // two ticks of the collision world.
    static void ram(PetSprite& mover, double distance) {
        mover.set_velocity({-1500, 0});
        mover.set_pos(mover.pos() - QPointF(distance, 0));
    }
    void collide() {
        clock.advance(0.016);
        collisions.tick(scene.sprites(), 0.016);
    }
};

TEST_F(EggHostTest, ACollisionThatEndsAPeekArmsTheEggAndNoOtherDoes) {
    PetSprite& peeking = add({0, 700});
    PetSprite& rammer = add({400, 700});
    PetSprite& plain = add({1000, 300});
    PetSprite& plain_rammer = add({1400, 300});
    tick(0.0);
    tick(0.4);
    tick(0.4);
    ASSERT_TRUE(probe.is_probing(peeking));
    ASSERT_FALSE(probe.is_probing(plain));

    ram(rammer, 400);
    ram(plain_rammer, 400);
    collide();
    EXPECT_EQ(hits, 2);
    EXPECT_EQ(peeking.interaction_state(), motion::InteractionState::Thrown);
    EXPECT_EQ(plain.interaction_state(), motion::InteractionState::Thrown);
    EXPECT_FALSE(probe.is_probing(peeking));
    EXPECT_TRUE(eggs.has_egg(peeking));
    EXPECT_FALSE(eggs.has_egg(rammer));
    EXPECT_FALSE(eggs.has_egg(plain));
    EXPECT_FALSE(eggs.has_egg(plain_rammer));

    // A second hit during the peek's re-entry countdown arms nothing.
    eggs.end(peeking);
    peeking.set_interaction_state(motion::InteractionState::Normal);
    peeking.set_velocity({0, 0});
    peeking.set_pos(QPointF(0, 700) - QPointF(SpriteScene::BODY_OFFSET));
    rammer.set_velocity({0, 0});
    rammer.set_pos(QPointF(400, 700) - QPointF(SpriteScene::BODY_OFFSET));
    tick(0.5);  // past the pair's debounce
    tick(0.5);
    const int before = hits;
    ram(rammer, 320);
    collide();
    EXPECT_EQ(hits, before + 1);
    EXPECT_EQ(peeking.interaction_state(), motion::InteractionState::Thrown);
    EXPECT_FALSE(eggs.has_egg(peeking));
}

}  // namespace
}  // namespace pet::sprite
