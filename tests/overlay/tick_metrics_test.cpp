#include <gtest/gtest.h>

#include "pet/overlay/tick_metrics.h"
#include "tests/support/captured_log.h"
#include "tests/support/fake_clock.h"

namespace pet::overlay {
namespace {

using testing::CapturedLog;
using testing::FakeClock;

TEST(TickMetricsTest, SwitchWordsIgnoreBlanksAndCase) {
    struct Case {
        std::optional<std::string_view> value;
        bool enabled;
    };
    const Case cases[] = {
        {std::nullopt, true}, {"", true},    {"1", true},       {"on", true},       {"0", false},
        {"false", false},     {"No", false}, {"  OFF ", false}, {"\toff\n", false}, {"offf", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tick_metrics_enabled_from(c.value), c.enabled)
            << (c.value ? std::string(*c.value) : "unset");
    }
}

TEST(TickMetricsTest, TickStartsGiveIntervalsAndTheBaselineCanBeSkipped) {
    FakeClock clock;
    TickMetrics metrics(clock.fn());
    EXPECT_EQ(metrics.note_tick_start(), std::nullopt);
    clock.advance(0.016);
    EXPECT_NEAR(*metrics.note_tick_start(), 16.0, 1e-6);
    metrics.skip_tick_baseline();
    clock.advance(5.0);
    EXPECT_EQ(metrics.note_tick_start(), std::nullopt);
}

TEST(TickMetricsTest, ReportsPercentilesOfTheLatestWindowOncePerMinute) {
    FakeClock clock;
    CapturedLog log;
    TickMetrics metrics(clock.fn(), 4);
    metrics.maybe_report(TIER_ACTIVE, 16);
    clock.advance(61.0);
    metrics.maybe_report(TIER_ACTIVE, 16);  // no samples yet
    EXPECT_TRUE(log.matching("tick 间隔").empty());

    // Six samples into a ring of four: the first two are overwritten.
    for (double ms : {900.0, 800.0, 16.0, 17.0, 15.0, 40.0}) {
        metrics.note_interval(ms);
    }
    EXPECT_EQ(metrics.filled(), 4);
    metrics.maybe_report(TIER_IDLE_ANIM, 16);
    const auto lines = log.matching("tick 间隔", log::Level::Info);
    ASSERT_EQ(lines.size(), 1u);
    // Sorted 15, 16, 17, 40: p50 at index 2, p99 at index min(3, 3).
    EXPECT_EQ(lines[0], "tick 间隔 p50=17.0ms p99=40.0ms max=40.0ms tier=T1 标称=16ms n=4");

    clock.advance(59.0);
    metrics.maybe_report(TIER_ACTIVE, 16);
    EXPECT_EQ(log.matching("tick 间隔").size(), 1u);
    clock.advance(1.0);
    metrics.maybe_report(TIER_ACTIVE, 7);
    // Samples stay after a report.
    EXPECT_EQ(log.matching("n=4").size(), 2u);
}

TEST(TickMetricsTest, OnlyTicksAboveFiftyMsAreSlow) {
    CapturedLog log;
    TickMetrics metrics;
    metrics.note_slow_tick(50.0, TIER_ACTIVE);
    metrics.note_slow_tick(73.26, TIER_IDLE_STILL);
    const auto lines = log.matching("tick 慢帧", log::Level::Warning);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "tick 慢帧 73.3ms（阈值 50ms）tier=T2");
}

}  // namespace
}  // namespace pet::overlay
