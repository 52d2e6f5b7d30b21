#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pet/island/metric_text.h"

namespace {

using namespace pet::island;

TEST(FormatRate, KeepsFiveCharactersAcrossTheUnits) {
    const std::vector<std::pair<double, std::string>> cases = {
        {0, "0B"},
        {1023, "1023B"},
        {1023.5, "1024B"},
        {1024, "1K"},
        {832000, "812K"},
        {1048575, "1024K"},
        {1048576, "1.0M"},
        {1258291, "1.2M"},
        {104857599, "100M"},
        {1072693248, "1023M"},
        {1610612736, "1.5G"},
        {-5, "0B"},
        {std::numeric_limits<double>::quiet_NaN(), "0B"},
        {200.0 * 1073741824, "200G"},
    };
    for (const auto& [bps, text] : cases) {
        EXPECT_EQ(format_rate(bps), text) << bps;
    }
}

TEST(FormatNetworkSlot, RightAlignsEveryField) {
    EXPECT_EQ(format_network_slot(1258291, 348160, 23.4, false), "↓ 1.2M ↑ 340K  23ms");
    EXPECT_EQ(format_network_slot(0, 0, std::nullopt, false), "↓   0B ↑   0B    --");
    EXPECT_EQ(format_network_slot(0, 0, 23.4, true), "↓   0B ↑   0B    --");
    EXPECT_EQ(format_network_slot(NETWORK_BOX_BPS, NETWORK_BOX_BPS, NETWORK_BOX_LATENCY_MS, false),
              "↓1023M ↑1023M 999ms");
}

TEST(FormatPercent, RoundsHalvesToEvenAndNeverInventsAReading) {
    EXPECT_EQ(format_percent(23.5), "24%");
    EXPECT_EQ(format_percent(24.5), "24%");
    EXPECT_EQ(format_percent(38.2), "38%");
    EXPECT_EQ(format_percent(std::nullopt), "--");
    EXPECT_EQ(format_percent(std::numeric_limits<double>::infinity()), "--");
}

}  // namespace
