#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pet/base/config_value_rules.h"

namespace {

using pet::config::Json;

TEST(NumberFromValue, ReadsNumbersBooleansAndDecimalText) {
    struct Case {
        Json value;
        std::optional<double> expected;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<Case> cases = {
        {7, 7.0},
        {-2.5, -2.5},
        {true, 1.0},
        {false, 0.0},
        {" 1e3 ", 1000.0},
        {"+.5", 0.5},
        {"5.", 5.0},
        {"\t-12\n", -12.0},
        {"INFINITY", inf},
        {"-Inf", -inf},
        {"1e999", inf},
        {pet::json::make_big_integer("1" + std::string(300, '0')), 1e300},
        {pet::json::make_big_integer("1" + std::string(400, '0')), std::nullopt},
        {"0x10", std::nullopt},
        {"1,5", std::nullopt},
        {".", std::nullopt},
        {"1e", std::nullopt},
        {"12abc", std::nullopt},
        {"", std::nullopt},
        {nullptr, std::nullopt},
        {Json::array({1}), std::nullopt},
        {Json::object(), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pet::config::number_from_value(c.value), c.expected) << c.value.dump();
    }
    const auto nan = pet::config::number_from_value(" nan ");
    ASSERT_TRUE(nan.has_value());
    EXPECT_TRUE(std::isnan(*nan));
}

TEST(NumberRules, FallBackToTheDefaultUnclampedAndClampOtherwise) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The default is returned as it is, even outside the range.
    EXPECT_EQ(pet::config::float_or_default("x", 99.0, 0.0, 1.0), 99.0);
    EXPECT_EQ(pet::config::float_or_default(nan, 99.0, 0.0, 1.0), 99.0);
    EXPECT_EQ(pet::config::float_or_default("-1e999", 0.5, 0.0, 1.0), 0.0);
    EXPECT_EQ(pet::config::int_or_default("-7.9", 3, -100, 100), -7);
    EXPECT_EQ(pet::config::int_or_default("inf", 3, -100, 100), 100);
    EXPECT_EQ(pet::config::int_or_default(nan, 3, -100, 100), 3);
}

TEST(ValueAsText, UsesTheShortestRoundTripForms) {
    struct Case {
        Json value;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {nullptr, ""},
        {true, "true"},
        {5, "5"},
        {1.0, "1.0"},
        {0.1, "0.1"},
        {1e16, "1e+16"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {pet::json::make_big_integer("-123456789012345678901234567890"),
         "-123456789012345678901234567890"},
        {"text", "text"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pet::config::value_as_text(c.value), c.expected);
    }
}

TEST(TextUpTo, CutsByCharactersNotUtf16Units) {
    // Four characters outside the BMP: a UTF-16 cut at 3 units would split one.
    const std::string notes = "𝄞𝄞𝄞𝄞";
    EXPECT_EQ(pet::config::text_up_to(notes, 3, pet::config::NonText::Empty), "𝄞𝄞𝄞");
    EXPECT_EQ(pet::config::text_up_to(Json(12), 5, pet::config::NonText::Empty), "");
    EXPECT_EQ(pet::config::text_up_to(Json(12), 5, pet::config::NonText::AsText), "12");
}

}  // namespace
