#include <gtest/gtest.h>

#include <stdexcept>

#include "pet/sprite/edge_peek_world.h"
#include "pet/sprite/pet_sprite.h"
#include "pet/sprite/window_effects.h"
#include "tests/sprite/sprite_scene.h"
#include "tests/support/captured_log.h"
#include "tests/support/fake_clock.h"

namespace pet::sprite {
namespace {

using testing::CapturedLog;
using testing::FakeClock;
using testing::SpriteScene;

const QRect AREA(0, 0, 1920, 1080);
// Body top-left of a pet resting at each edge on the floor.
const QPointF AT_LEFT(0, 960);
const QPointF AT_RIGHT(1820, 960);
const QPointF IN_MIDDLE(900, 960);

class EdgePeekTest : public ::testing::Test {
  protected:
    SpriteScene scene;
    FakeClock clock;
    bool enabled = true;
    SpriteEdgeProbeWorld world{[this] { return enabled; }, AREA, clock.fn()};

    PetSprite& add(const QPointF& body_top_left) {
        PetSprite& sprite = scene.add(body_top_left);
        sprite.set_bounds(QRectF(AREA));
        return sprite;
    }
    void tick(double seconds) {
        clock.advance(seconds);
        world.tick(scene.sprites(), seconds);
    }
    std::optional<ProbeMode> mode(const PetSprite& sprite) const { return world.mode_of(sprite); }
    // Rests the sprite at its edge until the tween into the peek has ended.
    void peek(PetSprite& sprite) {
        tick(0.0);
        tick(0.4);
        tick(0.4);
        ASSERT_EQ(mode(sprite), ProbeMode::Peeking);
    }
    // The rotated body on screen.
    static QRectF rotated_body(const PetSprite& sprite) {
        const QRect canvas = sprite.rect();
        const QRect projected = rotated_region_bounds(sprite.body_local_rect(),
                                                      QRect(0, 0, canvas.width(), canvas.height()),
                                                      sprite.probe_angle());
        return QRectF(projected).translated(sprite.pos().x(), sprite.pos().y());
    }
};

TEST_F(EdgePeekTest, ARestingPetPeeksStraightensOnClickAndTiltsBack) {
    PetSprite& pet = add(AT_LEFT);
    const double y = pet.pos().y();
    tick(0.0);
    EXPECT_EQ(mode(pet), ProbeMode::Off);  // resting; the first tick counts nothing
    tick(0.3);
    EXPECT_EQ(mode(pet), ProbeMode::Off);
    EXPECT_FALSE(world.active());
    tick(0.1);
    EXPECT_EQ(mode(pet), ProbeMode::Entering);
    EXPECT_TRUE(world.active());

    tick(0.15);  // half way on the OutCubic curve: 1 − 0.5³
    EXPECT_NEAR(pet.probe_angle(), 45.0 * 0.875, 1e-9);
    EXPECT_NEAR(pet.probe_exposure(), 1.0 - 0.45 * 0.875, 1e-9);
    tick(0.2);
    EXPECT_EQ(mode(pet), ProbeMode::Peeking);
    EXPECT_EQ(pet.probe_angle(), motion::EDGE_PROBE_ANGLE);
    EXPECT_EQ(pet.probe_exposure(), motion::EDGE_PEEK_EXPOSURE);
    // 45 % of the rotated body lies left of the area, and the pet kept its
    // height.
    const QRectF body = rotated_body(pet);
    EXPECT_NEAR(body.left(), AREA.left() - 0.45 * body.width(), 1e-6);
    EXPECT_EQ(pet.pos().y(), y);

    EXPECT_TRUE(world.on_sprite_clicked(pet));
    EXPECT_EQ(mode(pet), ProbeMode::Straightening);
    tick(0.3);
    EXPECT_EQ(mode(pet), ProbeMode::Straightened);
    EXPECT_EQ(pet.probe_angle(), 0.0);
    EXPECT_EQ(pet.probe_exposure(), motion::EDGE_ENGAGE_EXPOSURE);
    EXPECT_NEAR(rotated_body(pet).left(), -0.18 * pet.body_rect().width(), 1e-6);

    tick(4.9);
    EXPECT_EQ(mode(pet), ProbeMode::Straightened);
    tick(0.2);
    EXPECT_EQ(mode(pet), ProbeMode::Returning);
    tick(0.4);
    EXPECT_EQ(mode(pet), ProbeMode::Peeking);
    EXPECT_EQ(pet.probe_angle(), motion::EDGE_PROBE_ANGLE);
    EXPECT_EQ(pet.probe_exposure(), motion::EDGE_PEEK_EXPOSURE);
}

TEST_F(EdgePeekTest, TheRightEdgeTiltsTheOtherWayAndOnlyRestCounts) {
    PetSprite& right = add(AT_RIGHT);
    PetSprite& walker = add(IN_MIDDLE);
    PetSprite& passer = add(AT_LEFT);
    passer.set_velocity({-40.0, 0.0});  // passing the edge while moving
    peek(right);
    EXPECT_EQ(right.probe_angle(), -motion::EDGE_PROBE_ANGLE);
    const QRectF body = rotated_body(right);
    EXPECT_NEAR(body.right(), AREA.right() + 1 + 0.45 * body.width(), 1e-6);
    EXPECT_EQ(mode(walker), std::nullopt);
    EXPECT_EQ(mode(passer), std::nullopt);

    // A pet that stops at the edge waits the rest time from then; moving
    // again in between starts the count over.
    passer.set_velocity({0.0, 0.0});
    tick(0.3);
    passer.set_velocity({0.0, 5.0});
    tick(0.1);
    EXPECT_EQ(mode(passer), std::nullopt);
    passer.set_velocity({0.0, 0.5});  // slower than the rest threshold
    tick(0.1);
    tick(0.2);
    EXPECT_EQ(mode(passer), ProbeMode::Off);
    tick(0.2);
    EXPECT_EQ(mode(passer), ProbeMode::Entering);
    EXPECT_EQ(passer.velocity(), QPointF(0.0, 0.0));
}

TEST_F(EdgePeekTest, ClicksBelongToThePeekButOnlyStraightenAStillPose) {
    PetSprite& pet = add(AT_LEFT);
    EXPECT_FALSE(world.on_sprite_clicked(pet));
    tick(0.0);
    tick(0.4);
    EXPECT_TRUE(world.on_sprite_clicked(pet));  // entering: consumed, unchanged
    EXPECT_EQ(mode(pet), ProbeMode::Entering);
    tick(0.4);
    ASSERT_EQ(mode(pet), ProbeMode::Peeking);

    EXPECT_TRUE(world.on_sprite_clicked(pet));
    tick(0.1);
    EXPECT_TRUE(world.on_sprite_clicked(pet));  // straightening: unchanged
    tick(0.2);
    ASSERT_EQ(mode(pet), ProbeMode::Straightened);
    // A click every few seconds keeps it upright.
    for (int i = 0; i < 5; ++i) {
        tick(4.0);
        EXPECT_TRUE(world.on_sprite_clicked(pet));
        EXPECT_EQ(mode(pet), ProbeMode::Straightened);
    }
    tick(5.1);
    EXPECT_EQ(mode(pet), ProbeMode::Returning);
    // A click half way back straightens from the pose it has reached.
    tick(0.1);
    const double tilted = pet.probe_angle();
    ASSERT_GT(tilted, 0.0);
    ASSERT_LT(tilted, motion::EDGE_PROBE_ANGLE);
    EXPECT_TRUE(world.on_sprite_clicked(pet));
    tick(0.0);
    EXPECT_EQ(pet.probe_angle(), tilted);
    tick(0.3);
    EXPECT_EQ(mode(pet), ProbeMode::Straightened);
}

TEST_F(EdgePeekTest, ACollisionEndsThePeekOnceAndArmsTheReentry) {
    CapturedLog log;
    PetSprite& pet = add(AT_LEFT);
    peek(pet);
    EXPECT_TRUE(world.on_sprite_collision_hit(pet));
    EXPECT_FALSE(world.on_sprite_collision_hit(pet));  // the same moment
    EXPECT_FALSE(world.active());
    EXPECT_EQ(pet.probe_angle(), 0.0);
    EXPECT_FALSE(pet.probe_active());
    EXPECT_GE(pet.body_rect().left(), AREA.left());  // upright and inside again
    EXPECT_EQ(log.count_containing("[边缘探头] 退出 reason=collision_throw side=left"), 1);

    // During the countdown the pet cannot peek, wherever it is.
    tick(4.9);
    EXPECT_EQ(mode(pet), ProbeMode::Off);
    tick(0.2);
    EXPECT_EQ(mode(pet), ProbeMode::Entering);  // at once: no second rest period

    // Thrown away from the edge, the entry is dropped when the countdown ends.
    peek(pet);
    pet.set_interaction_state(motion::InteractionState::Thrown);
    tick(0.016);
    EXPECT_EQ(mode(pet), ProbeMode::Off);
    EXPECT_EQ(log.count_containing("reason=throw side=left"), 1);
    pet.set_interaction_state(motion::InteractionState::Normal);
    pet.set_pos(IN_MIDDLE - QPointF(SpriteScene::BODY_OFFSET));
    tick(5.1);
    EXPECT_EQ(mode(pet), std::nullopt);
}

TEST_F(EdgePeekTest, DragsEndPeeksAndDropCountdownsWithoutReentry) {
    PetSprite& pet = add(AT_LEFT);
    peek(pet);
    world.on_sprite_drag_started(pet);
    EXPECT_EQ(mode(pet), std::nullopt);
    EXPECT_FALSE(pet.probe_active());

    peek(pet);
    world.on_sprite_collision_hit(pet);
    ASSERT_EQ(mode(pet), ProbeMode::Off);
    world.on_sprite_drag_started(pet);  // the countdown is lost
    EXPECT_EQ(mode(pet), std::nullopt);

    peek(pet);
    world.on_sprite_drag_released(pet);
    EXPECT_EQ(mode(pet), std::nullopt);

    // Held by the mouse: the tick ends the peek with no countdown either.
    peek(pet);
    pet.set_interaction_state(motion::InteractionState::Drag);
    tick(0.016);
    EXPECT_EQ(mode(pet), std::nullopt);
}

TEST_F(EdgePeekTest, SwitchingOffUprightsEveryPetAndForgetsCountdowns) {
    PetSprite& left = add(AT_LEFT);
    PetSprite& right = add(AT_RIGHT);
    peek(left);
    ASSERT_EQ(mode(right), ProbeMode::Peeking);
    world.on_sprite_collision_hit(right);
    ASSERT_EQ(mode(right), ProbeMode::Off);

    enabled = false;
    EXPECT_FALSE(world.on_sprite_clicked(left));  // events are ignored while off
    EXPECT_FALSE(world.on_sprite_collision_hit(left));
    tick(0.016);
    EXPECT_EQ(mode(left), std::nullopt);
    EXPECT_EQ(mode(right), std::nullopt);
    EXPECT_FALSE(left.probe_active());
    EXPECT_GE(left.body_rect().left(), AREA.left());
}

TEST_F(EdgePeekTest, AFailingSwitchReadCountsAsOff) {
    CapturedLog log;
    SpriteEdgeProbeWorld failing{[]() -> bool { throw std::runtime_error("坏了"); }, AREA,
                                 clock.fn()};
    SpriteEdgeProbeWorld unwired{{}, AREA, clock.fn()};
    PetSprite& pet = add(AT_LEFT);
    for (int i = 0; i < 3; ++i) {
        clock.advance(0.4);
        failing.tick(scene.sprites());
        unwired.tick(scene.sprites());
    }
    EXPECT_EQ(failing.mode_of(pet), std::nullopt);
    EXPECT_EQ(unwired.mode_of(pet), std::nullopt);
    EXPECT_EQ(
        log.matching("[边缘探头] 读取 edge_probe_enabled 失败", pet::log::Level::Debug).size(), 3u);
}

TEST_F(EdgePeekTest, HiddenTimeCountsTowardNothing) {
    PetSprite& pet = add(AT_LEFT);
    tick(0.0);
    tick(0.4);
    tick(0.1);
    const double angle = pet.probe_angle();
    ASSERT_EQ(mode(pet), ProbeMode::Entering);

    world.pause();
    EXPECT_FALSE(world.on_sprite_clicked(pet));
    tick(60.0);
    EXPECT_EQ(pet.probe_angle(), angle);
    world.resume();
    tick(0.0);
    EXPECT_NEAR(pet.probe_angle(), angle, 1e-9);  // the same point of the tween
    tick(0.1);
    EXPECT_EQ(mode(pet), ProbeMode::Entering);
    tick(0.15);
    EXPECT_EQ(mode(pet), ProbeMode::Peeking);

    // A countdown resumes where it stood, too.
    world.on_sprite_collision_hit(pet);
    tick(3.0);
    world.pause();
    tick(30.0);
    world.resume();
    tick(1.9);
    EXPECT_EQ(mode(pet), ProbeMode::Off);
    tick(0.2);
    EXPECT_EQ(mode(pet), ProbeMode::Entering);
}

TEST_F(EdgePeekTest, RemovalAndCornerReturnEndThePeekForGood) {
    CapturedLog log;
    PetSprite& pet = add(AT_LEFT);
    PetSprite& other = add(AT_RIGHT);
    peek(pet);
    world.forget(pet);
    EXPECT_EQ(mode(pet), std::nullopt);
    EXPECT_FALSE(pet.probe_active());
    world.cancel(other, ProbeCancelReason::ReturnCorner);
    EXPECT_EQ(mode(other), std::nullopt);
    EXPECT_EQ(log.count_containing("reason=removed side=left"), 1);
    EXPECT_EQ(log.count_containing("reason=return_corner side=right"), 1);
    EXPECT_EQ(
        log.count_containing("[边缘探头] 入场 side=left pos=(-110.0,915.0) 身体框=(0, 960, 100, "
                             "120) 可用区=(0, 0, 1920, 1080)"),
        1);
}

}  // namespace
}  // namespace pet::sprite
