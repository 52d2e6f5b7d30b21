#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "pet/sprite/sprite_physics.h"
#include "tests/sprite/sprite_scene.h"
#include "tests/support/fake_clock.h"

namespace pet::sprite {
namespace {

using testing::FakeClock;
using testing::SpriteScene;

// Two screens side by side in the host window, the right one shorter: a
// hole under it.
const QRectF TALL(0, 0, 1000, 800);
const QRectF SHORT(1000, 0, 800, 500);
const QRectF HOST_BOUNDS(0, 0, 1800, 800);

PetSprite& add_on_two_screens(SpriteScene& scene, const QPointF& body_top_left) {
    PetSprite& sprite = scene.add(body_top_left);
    sprite.set_bounds(HOST_BOUNDS);
    sprite.set_clamp_rects(QList<QRectF>{TALL, SHORT});
    return sprite;
}

QRectF body_of(const PetSprite& sprite) {
    return QRectF(SpriteScene::body_top_left(sprite), QSizeF(SpriteScene::BODY_SIZE));
}

// Ticks until the pet lands; false when it is still flying after `limit` s.
bool fly_until_landed(ThrowPhysicsController& physics, const std::vector<PetSprite*>& sprites,
                      PetSprite& pet, double dt = 0.016, double limit = 30.0) {
    for (double t = 0.0; t < limit; t += dt) {
        physics.tick(sprites, dt);
        if (pet.interaction_state() != motion::InteractionState::Thrown) {
            return true;
        }
    }
    return false;
}

TEST(ThrowPhysicsController, LeavesPetsThatAreNotThrownAndTicksOfNoTimeAlone) {
    SpriteScene scene;
    PetSprite& walking = scene.add({100, 100});
    walking.set_velocity(QPointF(200, 0));
    PetSprite& thrown = scene.add({400, 100});
    thrown.set_interaction_state(motion::InteractionState::Thrown);
    thrown.set_velocity(QPointF(300, -200));
    ThrowPhysicsController physics(HOST_BOUNDS);
    for (const double dt : {0.0, -0.016}) {
        physics.tick(scene.sprites(), dt);
        EXPECT_EQ(SpriteScene::body_top_left(thrown), QPointF(400, 100));
        EXPECT_EQ(thrown.velocity(), QPointF(300, -200));
    }
    physics.tick(scene.sprites(), 0.05);
    EXPECT_EQ(SpriteScene::body_top_left(walking), QPointF(100, 100));
    EXPECT_EQ(walking.velocity(), QPointF(200, 0));
    // Seven sub-steps: 6 × 8 ms and one of 2 ms, as the pure flight gives.
    EXPECT_EQ(thrown.interaction_state(), motion::InteractionState::Thrown);
    const motion::FlightLimits limits = motion::sprite_flight_limits(
        HOST_BOUNDS, QRectF(0, 0, 320, 180), QRectF(110, 45, 100, 120));
    const motion::FlightTick expected =
        motion::advance_flight(400 - 110, 100 - 45, 300, -200, 0.05, limits);
    EXPECT_EQ(expected.sub_steps, 7);
    EXPECT_DOUBLE_EQ(thrown.pos().x(), expected.px);
    EXPECT_DOUBLE_EQ(thrown.pos().y(), expected.py);
    EXPECT_DOUBLE_EQ(thrown.velocity().y(), expected.vy);
}

TEST(ThrowPhysicsController, LandsAcrossASeamOnTheFloorOfTheScreenUnderTheBody) {
    SpriteScene scene;
    // From the tall screen over the seam on to the shorter one.
    PetSprite& pet = add_on_two_screens(scene, {700, 150});
    pet.set_interaction_state(motion::InteractionState::Thrown);
    pet.set_velocity(QPointF(1100, -600));
    ThrowPhysicsController physics(HOST_BOUNDS);
    ASSERT_TRUE(fly_until_landed(physics, scene.sprites(), pet));
    EXPECT_EQ(pet.interaction_state(), motion::InteractionState::Normal);
    EXPECT_EQ(pet.velocity(), QPointF(0, 0));
    const QRectF body = body_of(pet);
    EXPECT_GE(body.left(), SHORT.left());
    EXPECT_DOUBLE_EQ(body.bottom(), SHORT.bottom());  // not the tall screen's floor
    EXPECT_TRUE(pet.at_ground());
    // The flight sped the clip up; the landing gave back the user's speed.
    EXPECT_DOUBLE_EQ(scene.library().clip("idle")->playback_speed(), pet.playback_speed());
}

TEST(ThrowPhysicsController, ABodyLeftOverTheHoleIsSnappedWhollyIntoTheNearestScreen) {
    SpriteScene scene;
    // Lying on the tall screen's floor but hanging 40 px into the hole.
    PetSprite& pet = add_on_two_screens(scene, {940, 680});
    pet.set_interaction_state(motion::InteractionState::Thrown);
    pet.set_velocity(QPointF(0, 50));
    ThrowPhysicsController physics(HOST_BOUNDS);
    physics.tick(scene.sprites(), 0.016);
    EXPECT_EQ(pet.interaction_state(), motion::InteractionState::Normal);
    // Snapping works on the integer centre, which lies half a pixel up and
    // left of the true one: the body ends a pixel above the floor, which
    // still counts as standing on it.
    EXPECT_EQ(body_of(pet), QRectF(900, 679, 100, 120));
    EXPECT_TRUE(pet.at_ground());
}

TEST(ThrowPhysicsController, AStallAtAWallHighUpFallsOnToTheFloor) {
    SpriteScene scene;
    PetSprite& pet = add_on_two_screens(scene, {1700, 100});  // at the right wall
    pet.set_interaction_state(motion::InteractionState::Thrown);
    pet.set_velocity(QPointF(50, -12));
    ThrowPhysicsController physics(HOST_BOUNDS);
    physics.tick(scene.sprites(), 0.05);
    EXPECT_EQ(pet.interaction_state(), motion::InteractionState::Thrown);  // not in the air
    ASSERT_TRUE(fly_until_landed(physics, scene.sprites(), pet));
    EXPECT_DOUBLE_EQ(body_of(pet).bottom(), SHORT.bottom());
}

TEST(ThrowPhysicsController, RandomThrowsNeverEndAboveTheFloor) {
    std::mt19937 rng(20261214);
    std::uniform_real_distribution<double> x(0.0, 1700.0);
    std::uniform_real_distribution<double> y(0.0, 680.0);
    std::uniform_real_distribution<double> v(-4000.0, 4000.0);
    std::uniform_real_distribution<double> creep(0.0, 59.0);
    std::uniform_real_distribution<double> lift(-25.0, 0.0);
    std::uniform_int_distribution<int> tick_ms(1, 50);
    SpriteScene scene;
    ThrowPhysicsController physics(HOST_BOUNDS);
    for (int i = 0; i < 300; ++i) {
        QPointF body(x(rng), y(rng));
        QPointF launch(v(rng), v(rng));
        if (i % 2 == 0) {
            // Creeping into a side wall near the top of a small arc: the
            // throws that pass a moment of stillness high in the air.
            const bool right = i % 4 == 0;
            body.setX(right ? HOST_BOUNDS.right() - SpriteScene::BODY_SIZE.width() : 0.0);
            launch = QPointF(right ? creep(rng) : -creep(rng), lift(rng));
        }
        PetSprite& pet = add_on_two_screens(scene, body);
        pet.set_interaction_state(motion::InteractionState::Thrown);
        pet.set_velocity(launch);
        const double dt = tick_ms(rng) / 1000.0;
        const std::vector<PetSprite*> one{&pet};
        const auto where = [&] {
            return ::testing::Message() << "body " << body.x() << "," << body.y() << " launch "
                                        << launch.x() << "," << launch.y() << " dt " << dt;
        };
        ASSERT_TRUE(fly_until_landed(physics, one, pet, dt)) << where();
        EXPECT_TRUE(pet.at_ground()) << where();
        const QRectF landed = body_of(pet);
        EXPECT_TRUE(TALL.contains(landed) || SHORT.contains(landed)) << where();
    }
}

TEST(ThrowPhysicsController, APointerFlingThrowsThePetOntoTheFloorUnderItAcrossTheSeam) {
    SpriteScene scene;
    FakeClock clock;
    PetSprite& pet = add_on_two_screens(scene, {800, 100});
    pet.set_clock(clock.fn());
    pet.set_drag_physics(true);
    pet.set_throw_speed_cap(4800);
    const QPointF grab = pet.pos() + QPointF(150, 100);
    pet.on_press(grab);
    pet.begin_drag();
    // About 1000 px/s to the right, one sample every 10 ms.
    QPointF pointer = grab;
    for (int i = 0; i < 15; ++i) {
        clock.advance(0.010);
        pointer += QPointF(10, 0);
        pet.on_move(pointer);
        pet.advance(0.010);
    }
    pet.on_release(pointer);
    ASSERT_EQ(pet.interaction_state(), motion::InteractionState::Thrown);
    EXPECT_NEAR(pet.velocity().x(), 902.7, 1.0);
    EXPECT_NEAR(pet.velocity().y(), 0.0, 1e-9);

    // It flies over the seam, bounces off the far wall and may come back:
    // wherever it ends, it stands on the floor of the screen under it.
    ThrowPhysicsController physics(HOST_BOUNDS);
    double furthest = 0.0;
    for (int i = 0; i < 2000 && pet.interaction_state() == motion::InteractionState::Thrown; ++i) {
        physics.tick(scene.sprites(), 0.016);
        furthest = std::max(furthest, body_of(pet).left());
    }
    ASSERT_EQ(pet.interaction_state(), motion::InteractionState::Normal);
    EXPECT_GT(furthest, SHORT.left());
    const QRectF body = body_of(pet);
    const QRectF& screen = TALL.contains(body) ? TALL : SHORT;
    ASSERT_TRUE(screen.contains(body)) << body.x() << "," << body.y();
    EXPECT_NEAR(body.bottom(), screen.bottom(), 1.0);
    EXPECT_TRUE(pet.at_ground());
}

}  // namespace
}  // namespace pet::sprite
