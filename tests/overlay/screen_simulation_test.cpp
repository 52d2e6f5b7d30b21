#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pet/overlay/overlay_window.h"
#include "pet/overlay/screen_simulation.h"
#include "pet/overlay/tick_driver.h"
#include "pet/sprite/behavior_controller.h"
#include "pet/sprite/sprite_collision_world.h"
#include "pet/sprite/sprite_physics.h"
#include "tests/sprite/sprite_scene.h"
#include "tests/support/fake_clock.h"

namespace pet::overlay {
namespace {

using motion::InteractionState;
using sprite::PetSprite;

const QRect HOST(0, 0, 1600, 900);

struct PoseWriter : TickExtraController {
    std::vector<QPointF> seen;
    void tick(const std::vector<PetSprite*>& sprites, double) override {
        seen.push_back(sprites.back()->pos());
    }
};

TEST(ScreenSimulationTest, TheDriversTickRunsBehaviourCollisionPhysicsThenExtras) {
    testing::FakeClock clock;
    TickDriver driver(nullptr, {.clock = clock.fn(),
                                .power_probe = [] { return true; },
                                .refresh_rate = [] { return 60.0; },
                                .metrics_enabled = false});
    OverlayWindow window(&driver);
    testing::SpriteScene scene;
    PetSprite& standing = scene.add(QPointF(200, 700));
    PetSprite& thrown = scene.add(QPointF(800, 300));
    for (PetSprite* sprite : scene.sprites()) {
        sprite->set_bounds(QRectF(HOST));
        window.add_sprite(sprite);
    }
    thrown.set_interaction_state(InteractionState::Thrown);
    thrown.set_velocity(QPointF(0, -400));
    const QPointF thrown_from = thrown.pos();

    sprite::BehaviorController behavior(HOST);
    sprite::SpriteCollisionWorld collision;
    sprite::ThrowPhysicsController physics{QRectF(HOST)};
    PoseWriter extra;
    ScreenSimulation simulation(window);
    simulation.set_behavior(&behavior);
    simulation.set_collision(&collision);
    simulation.set_physics(&physics);
    simulation.add_extra(&extra);
    simulation.add_extra(&extra);
    window.set_host(&simulation);

    driver.on_tick();
    // The behaviour took the standing pet over; the physics flew the other.
    EXPECT_TRUE(behavior.state_of(standing).has_value());
    EXPECT_LT(thrown.pos().y(), thrown_from.y());
    // The extra ran once, after the physics had moved the pet.
    ASSERT_EQ(extra.seen.size(), 1u);
    EXPECT_EQ(extra.seen[0], thrown.pos());
}

}  // namespace
}  // namespace pet::overlay
