#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pet/base/config_value_rules.h"
#include "pet/base/json_text.h"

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
        {1e15, "1000000000000000.0"},
        {Json::binary({1, 2}, 7), ""},
        {Json::array({1, 2.5, std::numeric_limits<double>::quiet_NaN(),
                      pet::json::make_big_integer("1" + std::string(20, '0'))}),
         "[1, 2.5, NaN, 100000000000000000000]"},
        {Json{{"k", Json::array()}, {"b", false}}, R"({"k": [], "b": false})"},
        // Shown, never read back: neither depth nor repaired names refuse it.
        {Json{{"k\xFF", 1}, {"k\xFE", 2}}, "{\"k\uFFFD\": 1, \"k\uFFFD\": 2}"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pet::config::value_as_text(c.value), c.expected) << c.expected;
        EXPECT_EQ(pet::json_as_text(c.value), c.expected) << c.expected;
    }
    Json deep = Json::array();
    for (int level = 0; level < pet::json::MAX_NESTING_DEPTH; ++level) {
        deep = Json::array({std::move(deep)});
    }
    EXPECT_EQ(pet::json_as_text(deep).size(), 2u * (pet::json::MAX_NESTING_DEPTH + 1));
}

TEST(TextUpTo, CutsByCharactersNotUtf16Units) {
    // Four characters outside the BMP: a UTF-16 cut at 3 units would split one.
    const std::string notes = "𝄞𝄞𝄞𝄞";
    EXPECT_EQ(pet::config::text_up_to(notes, 3, pet::config::NonText::Empty), "𝄞𝄞𝄞");
    EXPECT_EQ(pet::config::text_up_to(Json(12), 5, pet::config::NonText::Empty), "");
    EXPECT_EQ(pet::config::text_up_to(Json(12), 5, pet::config::NonText::AsText), "12");
}

}  // namespace
