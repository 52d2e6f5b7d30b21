// The samplers with counting readers: what a beat reads for whom, the
// first readings of a generation, and that a stopped generation publishes
// nothing.
#include <atomic>
#include <memory>
#include <utility>

#include <gtest/gtest.h>

#include "pet/monitors/fps_slot.h"
#include "pet/monitors/net_monitor.h"
#include "pet/monitors/sys_monitor.h"
#include "tests/support/poll_until.h"

namespace {

using namespace pet::monitors;
using pet::testing::poll_until;

constexpr double BOUND_S = 10.0;

TEST(NetRateMeter, FirstReadingIsTheBaselineThenRatesAreSmoothed) {
    NetRateMeter meter;
    meter.sample(std::make_pair(1000.0, 500.0), 10.0);
    EXPECT_EQ(meter.down_bps(), 0);
    meter.sample(std::make_pair(3000.0, 1500.0), 11.0);
    EXPECT_DOUBLE_EQ(meter.down_bps(), 1000);  // half of the true 2000
    EXPECT_DOUBLE_EQ(meter.up_bps(), 500);
    meter.sample(std::make_pair(5000.0, 2500.0), 12.0);
    EXPECT_DOUBLE_EQ(meter.down_bps(), 1500);
    // The same moment again changes nothing; a counter going back is 0.
    meter.sample(std::make_pair(9000.0, 9000.0), 12.0);
    EXPECT_DOUBLE_EQ(meter.down_bps(), 1500);
    meter.sample(std::make_pair(10.0, 10.0), 13.0);
    EXPECT_DOUBLE_EQ(meter.down_bps(), 750);
    meter.sample(std::nullopt, 14.0);
    EXPECT_DOUBLE_EQ(meter.down_bps(), 750);
}

TEST(NetMonitor, PublishesRatesWithoutLatencyAndStopsWithoutWaiting) {
    auto bytes = std::make_shared<std::atomic<double>>(0.0);
    NetMonitor monitor(0.1, [bytes] {
        *bytes = *bytes + 1024.0;
        return std::optional(std::make_pair(bytes->load(), bytes->load()));
    });
    EXPECT_EQ(monitor.interval(), 0.5);
    EXPECT_EQ(monitor.snapshot(), nullptr);
    ASSERT_TRUE(monitor.start());
    EXPECT_FALSE(monitor.start());
    ASSERT_TRUE(poll_until([&] { return monitor.snapshot() != nullptr; }, BOUND_S));
    const auto first = monitor.snapshot();
    EXPECT_EQ(first->down_bps, 0);
    EXPECT_FALSE(first->latency_ms);
    ASSERT_TRUE(poll_until([&] { return monitor.snapshot()->down_bps > 0; }, BOUND_S));
    monitor.stop();
    EXPECT_FALSE(monitor.running());
    const auto kept = monitor.snapshot();
    EXPECT_NE(kept, nullptr);
    EXPECT_TRUE(monitor.start());
    monitor.close();
}

struct CountingReaders {
    std::shared_ptr<std::atomic<int>> cpu = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<int>> mem = std::make_shared<std::atomic<int>>(0);
    DeviceReaders readers() const {
        return {[cpu = cpu] {
                    const double n = ++*cpu;
                    return CpuTimes{50.0 * n, 100.0 * n};
                },
                [mem = mem] {
                    ++*mem;
                    return 38.0;
                }};
    }
};

TEST(SysMonitor, ReadsOnlyForItsSubscribers) {
    CountingReaders counts;
    SysMonitor monitor(1.0, counts.readers());
    EXPECT_EQ(monitor.subscribe_gpu("gpu"), 1);
    EXPECT_EQ(monitor.subscribe_gpu("gpu"), 1);
    ASSERT_TRUE(monitor.start());
    ASSERT_TRUE(poll_until([&] { return monitor.gpu_snapshot() != nullptr; }, BOUND_S));
    EXPECT_EQ(monitor.gpu_snapshot()->state, "unsupported");
    EXPECT_EQ(monitor.gpu_snapshot()->error_reason, GPU_UNSUPPORTED_REASON);
    EXPECT_EQ(*counts.cpu + *counts.mem, 0);
    EXPECT_EQ(monitor.snapshot(), nullptr);

    EXPECT_EQ(monitor.subscribe("cpu"), 1);
    ASSERT_TRUE(poll_until([&] { return monitor.snapshot() != nullptr; }, BOUND_S));
    // The first CPU reading of a generation is only a baseline.
    EXPECT_FALSE(monitor.snapshot()->cpu_percent);
    EXPECT_EQ(monitor.snapshot()->mem_percent, 38.0);
    EXPECT_EQ(monitor.snapshot()->state, "ok");
    ASSERT_TRUE(poll_until([&] { return monitor.snapshot()->cpu_percent.has_value(); }, BOUND_S));
    EXPECT_DOUBLE_EQ(*monitor.snapshot()->cpu_percent, 50.0);
    monitor.close();
    EXPECT_FALSE(monitor.running());
}

TEST(SysMonitor, AFailingSourceGivesAnErrorSampleWithoutReadings) {
    SysMonitor monitor(1.0, {[]() -> CpuTimes {
                                 throw MetricsSourceUnavailable("系统指标来源不可用：无法打开 x");
                             },
                             [] { return 1.0; }});
    monitor.subscribe("mem");
    monitor.start();
    ASSERT_TRUE(poll_until([&] { return monitor.snapshot() != nullptr; }, BOUND_S));
    const auto sample = monitor.snapshot();
    EXPECT_EQ(sample->state, "error");
    EXPECT_FALSE(sample->cpu_percent);
    EXPECT_FALSE(sample->mem_percent);
    EXPECT_EQ(sample->error_reason, "MetricsSourceUnavailable: 系统指标来源不可用：无法打开 x");
    monitor.close();
}

TEST(FpsSlot, NamesThePlatformAndTakesNoReading) {
    FpsSlot slot;
    slot.sync(true, true, "foreground", "");
    EXPECT_EQ(slot.unavailable_reason(), PLATFORM_UNSUPPORTED_REASON);
    EXPECT_FALSE(slot.poll().changed);
    EXPECT_EQ(slot.segment().text, "--");
}

}  // namespace
