#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "pet/overlay/tick_interval.h"

namespace pet::overlay {
namespace {

TEST(TickIntervalTest, FollowsTheFastestDisplayWithinOneToSixteenMs) {
    struct Case {
        std::optional<double> rate;
        int ms;
    };
    const Case cases[] = {
        {std::nullopt, 16},
        {0.0, 16},
        {60.0, 16},
        {74.9, 16},
        {75.0, 13},
        {80.0, 12},
        {90.0, 11},
        {120.0, 8},
        {144.0, 7},
        {165.0, 6},
        {170.0, 6},
        {240.0, 4},
        {3000.0, 1},
        // 1000 / 400 = 2.5: the half goes to the even neighbour.
        {400.0, 2},
        {std::numeric_limits<double>::quiet_NaN(), 16},
        {std::numeric_limits<double>::infinity(), 16},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tick_interval_ms(c.rate), c.ms) << (c.rate ? *c.rate : -1.0);
    }
}

TEST(TickIntervalTest, NoScreensMeansUnknown) {
    EXPECT_EQ(highest_refresh_rate({}), std::nullopt);
    EXPECT_EQ(tick_interval_ms(highest_refresh_rate({nullptr})), 16);
}

}  // namespace
}  // namespace pet::overlay
