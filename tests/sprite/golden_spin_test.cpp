#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "pet/sprite/golden_spin.h"
#include "pet/sprite/pet_sprite.h"
#include "tests/sprite/sprite_scene.h"
#include "tests/support/fake_clock.h"

namespace pet::sprite {
namespace {

using testing::FakeClock;
using testing::SpriteScene;

class GoldenSpinTest : public ::testing::Test {
  protected:
    FakeClock clock;
    std::vector<double> told;  // the angle each time the host was told
    GoldenSpinController spin{[this] { told.push_back(spin.current_angle_deg()); }, clock.fn()};

    // Timer steps every 16 ms for `seconds`.
    void run(double seconds) {
        for (double t = 0.0; t < seconds; t += 0.016) {
            clock.advance(0.016);
            spin.update();
        }
    }
    // Steps until the running revolution ends; its duration in ms.
    double run_revolution() {
        const int turns = spin.remaining_turns();
        const double started = clock.now();
        while (spin.active() && spin.remaining_turns() == turns) {
            clock.advance(0.001);
            spin.update();
        }
        return std::round((clock.now() - started) * 1000.0);
    }
};

TEST(GoldenSpinTiming, QueuedRevolutionsShortenToAFloor) {
    std::vector<int> durations{GOLDEN_SPIN_DURATION_MS};
    while (durations.size() < 10) {
        durations.push_back(next_revolution_ms(durations.back()));
    }
    EXPECT_EQ(durations, (std::vector<int>{700, 574, 471, 386, 317, 260, 213, 200, 200, 200}));
}

TEST_F(GoldenSpinTest, OneSpinTurnsOnceAndEndsUprightWithTheTimerStopped) {
    spin.start();
    EXPECT_TRUE(spin.active());
    EXPECT_TRUE(spin.timer_running());
    run(0.35);
    EXPECT_LT(spin.current_angle_deg(), -180.0);  // eased: fast first
    EXPECT_GT(spin.current_angle_deg(), -360.0);
    const double before = spin.current_angle_deg();
    spin.start();  // no restart
    EXPECT_EQ(spin.current_angle_deg(), before);
    EXPECT_EQ(spin.remaining_turns(), 1);
    run(0.36);
    EXPECT_FALSE(spin.active());
    EXPECT_FALSE(spin.timer_running());
    EXPECT_EQ(spin.current_angle_deg(), 0.0);
    for (std::size_t i = 1; i + 1 < told.size(); ++i) {
        EXPECT_LE(told[i], told[i - 1]);  // counter-clockwise only
    }
    EXPECT_EQ(told.back(), 0.0);
}

TEST_F(GoldenSpinTest, DirectClicksRushTheRunningTurnAndQueueShorterOnes) {
    spin.spin_direct();
    run(0.05);
    spin.spin_direct();
    run(0.05);
    spin.spin_direct();
    EXPECT_EQ(spin.remaining_turns(), 3);
    EXPECT_EQ(spin.revolution_ms(), GOLDEN_SPIN_CLICK_RUSH_MS);
    const double rushed_from = spin.current_angle_deg();
    EXPECT_GT(rushed_from, -360.0);

    // The rush finishes the first turn within 130 ms of the last click.
    EXPECT_NEAR(run_revolution(), 130.0, 1.0);
    EXPECT_EQ(spin.current_angle_deg(), -360.0);
    EXPECT_EQ(spin.revolution_ms(), 574);
    EXPECT_NEAR(run_revolution(), 574.0, 1.0);
    EXPECT_EQ(spin.current_angle_deg(), -720.0);  // accumulated, never wrapped
    EXPECT_EQ(spin.revolution_ms(), 471);
    // The last revolution runs down to −1080 and the spin ends upright.
    clock.advance(0.470);
    spin.update();
    EXPECT_LT(spin.current_angle_deg(), -1079.0);
    EXPECT_NEAR(run_revolution(), 1.0, 1.0);
    EXPECT_FALSE(spin.active());
    EXPECT_EQ(spin.current_angle_deg(), 0.0);
    for (double angle : told) {
        EXPECT_LE(angle, 0.0);
        EXPECT_GE(angle, -1080.0);
    }
}

TEST_F(GoldenSpinTest, CancelAndPendingClicks) {
    spin.start();
    run(0.2);
    told.clear();
    spin.cancel();
    EXPECT_FALSE(spin.active());
    EXPECT_FALSE(spin.timer_running());
    EXPECT_EQ(told, std::vector<double>{0.0});  // snapped upright, told once
    spin.cancel();
    EXPECT_EQ(told.size(), 1u);  // idle: nothing to tell

    spin.arm_after_click();
    spin.cancel_pending();
    spin.consume_click_finished();
    EXPECT_FALSE(spin.active());

    spin.arm_after_click();
    spin.consume_click_finished();
    EXPECT_TRUE(spin.active());
    EXPECT_FALSE(spin.pending_after_click());

    // A click animation ending during a spin neither restarts nor queues.
    run(0.1);
    const double angle = spin.current_angle_deg();
    spin.arm_after_click();
    spin.consume_click_finished();
    EXPECT_EQ(spin.current_angle_deg(), angle);
    EXPECT_EQ(spin.remaining_turns(), 1);

    spin.arm_after_click();
    spin.cancel();
    EXPECT_FALSE(spin.pending_after_click());
}

TEST(GoldenSpinSpriteHost, RoutesTheAngleToOneTargetAndSettlesTheOldOne) {
    SpriteScene scene;
    FakeClock clock;
    GoldenSpinSpriteHost host(clock.fn());
    PetSprite& first = scene.add({100, 500});
    PetSprite& second = scene.add({600, 500});

    host.controller().start();  // no target yet: nothing to write
    host.controller().cancel();
    host.set_target(&first);
    host.controller().start();
    clock.advance(0.2);
    host.controller().update();
    EXPECT_EQ(first.throw_rotation(), host.controller().current_angle_deg());
    EXPECT_LT(first.throw_rotation(), -1.0);

    host.set_target(&second);
    EXPECT_FALSE(host.controller().active());
    EXPECT_EQ(first.throw_rotation(), 0.0);
    EXPECT_EQ(second.throw_rotation(), 0.0);

    host.controller().start();
    clock.advance(0.2);
    host.controller().update();
    ASSERT_LT(second.throw_rotation(), -1.0);
    host.forget(first);  // not the target: the spin goes on
    EXPECT_TRUE(host.controller().active());
    host.forget(second);
    EXPECT_EQ(host.target(), nullptr);
    EXPECT_FALSE(host.controller().active());
    EXPECT_EQ(second.throw_rotation(), 0.0);
}

}  // namespace
}  // namespace pet::sprite
