#include <gtest/gtest.h>

#include <stdexcept>

#include "pet/overlay/tick_governor.h"
#include "tests/support/captured_log.h"
#include "tests/support/fake_clock.h"

namespace pet::overlay {
namespace {

using testing::FakeClock;

struct GovernorFixture : ::testing::Test {
    FakeClock clock;
    int probes = 0;
    bool on_ac = true;
    TickGovernor governor{clock.fn(), [this] {
                              ++probes;
                              return on_ac;
                          }};

    // ms milliseconds of quiet, asking every 100 ms as a 10 Hz tick would.
    TickTier quiet_for(double ms, bool animating, bool visible) {
        TickTier tier = governor.evaluate(false, animating, visible);
        for (double t = 100.0; t <= ms + 1e-9; t += 100.0) {
            clock.advance(0.1);
            tier = governor.evaluate(false, animating, visible);
        }
        return tier;
    }
};

TEST_F(GovernorFixture, DownshiftWaitsForTheKineticTailAndTheHold) {
    governor.notify_kinetic();
    EXPECT_TRUE(governor.kinetic_tail());
    // The kinetic tail keeps T0 wanted for 400 ms.
    clock.advance(0.399);
    EXPECT_EQ(governor.evaluate(false, true, true), TIER_ACTIVE);
    clock.advance(0.001);
    EXPECT_FALSE(governor.kinetic_tail());
    // T1 is wanted from now on, but applies only 800 ms later.
    EXPECT_EQ(governor.evaluate(false, true, true), TIER_ACTIVE);
    clock.advance(0.799);
    EXPECT_EQ(governor.evaluate(false, true, true), TIER_ACTIVE);
    clock.advance(0.001);
    EXPECT_EQ(governor.evaluate(false, true, true), TIER_IDLE_ANIM);
}

TEST_F(GovernorFixture, UpshiftIsImmediateAndCancelsAPendingDownshift) {
    EXPECT_EQ(quiet_for(900, false, true), TIER_IDLE_STILL);
    // Motion: T0 in the same call.
    EXPECT_EQ(governor.evaluate(true, false, true), TIER_ACTIVE);
    // A kinetic notice alone does the same.
    EXPECT_EQ(quiet_for(1300, false, true), TIER_IDLE_STILL);
    governor.notify_kinetic();
    EXPECT_EQ(governor.evaluate(false, false, true), TIER_ACTIVE);
    // Quiet for 700 ms, then a frame: the pending downshift to T2 starts over.
    clock.advance(0.4);
    EXPECT_EQ(quiet_for(700, false, true), TIER_ACTIVE);
    EXPECT_EQ(governor.evaluate(true, false, true), TIER_ACTIVE);
    clock.advance(0.2);
    EXPECT_EQ(governor.evaluate(false, false, true), TIER_ACTIVE);  // a new hold starts here
    clock.advance(0.7);
    EXPECT_EQ(governor.evaluate(false, false, true), TIER_ACTIVE);
    clock.advance(0.1);
    EXPECT_EQ(governor.evaluate(false, false, true), TIER_IDLE_STILL);
}

TEST_F(GovernorFixture, AChangeOfTheWantedSlowerTierKeepsTheHoldAndMaySkipATier) {
    EXPECT_EQ(governor.evaluate(false, true, true), TIER_ACTIVE);  // T1 wanted
    clock.advance(0.5);
    EXPECT_EQ(governor.evaluate(false, false, false), TIER_ACTIVE);  // now T3
    clock.advance(0.3);
    EXPECT_EQ(governor.evaluate(false, false, false), TIER_OCCLUDED);
    // Visible again but quiet: T2 is faster than T3, so it applies at once.
    EXPECT_EQ(governor.evaluate(false, false, true), TIER_IDLE_STILL);
}

TEST_F(GovernorFixture, PowerStateIsCachedAndAFailingProbeMeansMains) {
    on_ac = false;
    EXPECT_FALSE(governor.on_ac_power());
    on_ac = true;
    clock.advance(4.9);
    EXPECT_FALSE(governor.on_ac_power());
    EXPECT_EQ(probes, 1);
    clock.advance(0.1);
    EXPECT_TRUE(governor.on_ac_power());
    EXPECT_EQ(probes, 2);

    testing::CapturedLog log;
    TickGovernor failing(clock.fn(), []() -> bool { throw std::runtime_error("no sysfs"); });
    EXPECT_TRUE(failing.on_ac_power());
    EXPECT_EQ(log.matching("tick: 电源状态查询失败，按 AC 处理", log::Level::Debug).size(), 1u);
}

TEST(TickTierTest, IntervalsOfTheReducedTiers) {
    EXPECT_EQ(tier_interval_ms(TIER_IDLE_ANIM), 42);
    EXPECT_EQ(tier_interval_ms(TIER_IDLE_STILL), 250);
    EXPECT_EQ(tier_interval_ms(TIER_OCCLUDED), 1000);
}

}  // namespace
}  // namespace pet::overlay
