#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pet/monitors/proc_readings.h"

namespace {

using namespace pet::monitors;

constexpr const char* NET_HEADER =
    "Inter-|   Receive                                                |  Transmit\n"
    " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs "
    "drop fifo colls carrier compressed\n";

TEST(ParseNetDev, SumsEveryInterfaceButTheLoopback) {
    struct Case {
        const char* name;
        std::string lines;
        std::optional<std::pair<double, double>> expected;
    };
    const std::vector<Case> cases = {
        {"loopback left out",
         "    lo: 9000 10 0 0 0 0 0 0 9000 10 0 0 0 0 0 0\n"
         "  eth0: 1500 12 0 0 0 0 0 0 700 9 0 0 0 0 0 0\n"
         "wlan0: 500 2 0 0 0 0 0 0 300 1 0 0 0 0 0 0\n",
         std::make_pair(2000.0, 1000.0)},
        {"name glued to the counter", "eth0:123456789012 5 0 0 0 0 0 0 42 1 0 0 0 0 0 0\n",
         std::make_pair(123456789012.0, 42.0)},
        {"only the loopback is zero traffic", "    lo: 9000 10 0 0 0 0 0 0 9000 10 0 0 0 0 0 0\n",
         std::make_pair(0.0, 0.0)},
        {"short lines are skipped", "  eth0: 1 2 3\n", std::nullopt},
        {"no interfaces", "", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_net_dev(std::string(NET_HEADER) + c.lines), c.expected) << c.name;
    }
}

TEST(ParseCpuTimes, IdleAndIowaitAreIdleAndTheShareFollowsTheDifference) {
    const CpuTimes before =
        parse_cpu_times("cpu  100 0 100 700 100 0 0 0 50 0\ncpu0 50 0 50 350 50 0 0 0 25 0\n");
    EXPECT_DOUBLE_EQ(before.total, 1000);
    EXPECT_DOUBLE_EQ(before.busy, 200);
    const CpuTimes after = parse_cpu_times("cpu  250 0 150 900 100 0 0 0 50 0\n");
    ASSERT_TRUE(cpu_percent_between(before, after));
    EXPECT_DOUBLE_EQ(*cpu_percent_between(before, after), 50.0);
    EXPECT_EQ(cpu_percent_between(after, after), std::nullopt);
    EXPECT_THROW(parse_cpu_times("cpu0 1 2 3 4\nintr 5\n"), MetricsParseError);
    EXPECT_THROW(parse_cpu_times("cpu  1 2\n"), MetricsParseError);
}

TEST(ParseMemPercent, UsesAvailableMemoryAndFallsBackToFreeBuffersAndCache) {
    struct Case {
        const char* name;
        const char* text;
        double expected;
    };
    const std::vector<Case> cases = {
        {"available", "MemTotal: 1000 kB\nMemFree: 100 kB\nMemAvailable: 620 kB\n", 38.0},
        {"older kernels", "MemTotal: 1000 kB\nMemFree: 100 kB\nBuffers: 50 kB\nCached: 250 kB\n",
         60.0},
        {"available above total", "MemTotal: 1000 kB\nMemAvailable: 2000 kB\n", 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(parse_mem_percent(c.text), c.expected) << c.name;
    }
    EXPECT_THROW(parse_mem_percent("MemFree: 1 kB\n"), MetricsParseError);
    EXPECT_THROW(parse_mem_percent("MemTotal: 0 kB\nMemAvailable: 0 kB\n"), MetricsParseError);
    EXPECT_THROW(parse_mem_percent("MemTotal: 10 kB\n"), MetricsParseError);
}

TEST(ReadProcFile, NamesAMissingSource) {
    try {
        read_proc_file("/proc/no-such-metrics-file");
        FAIL();
    } catch (const MetricsSourceUnavailable& error) {
        EXPECT_NE(std::string(error.what()).find("/proc/no-such-metrics-file"), std::string::npos);
    }
    EXPECT_NO_THROW(parse_cpu_times(read_proc_file("/proc/stat")));
}

}  // namespace
