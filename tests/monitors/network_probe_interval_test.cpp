#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pet/monitors/network_probe_interval.h"

namespace {

using pet::json::Json;

TEST(ClampInterval, ClampsNumbersAndFallsBackToOneSecond) {
    struct Case {
        Json value;
        double expected;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<Case> cases = {
        {"abc", 1.0},
        {std::numeric_limits<double>::quiet_NaN(), 1.0},
        {nullptr, 1.0},
        {Json::array(), 1.0},
        {pet::json::make_big_integer(std::string(400, '9')), 1.0},
        {0.1, 0.5},
        {100, 60.0},
        {2.5, 2.5},
        {" 2.5 ", 2.5},
        {inf, 60.0},
        {-inf, 0.5},
        {true, 1.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pet::monitors::clamp_interval(c.value), c.expected) << c.value.dump();
    }
}

}  // namespace
