#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pet/base/json_dialect.h"

namespace {

namespace json = pet::json;
using json::Json;

std::string four_hundred_digits() {
    std::string digits = "9";
    for (int i = 1; i < 400; ++i)
        digits += static_cast<char>('0' + i % 10);
    return digits;
}

TEST(JsonDialect, StateDocumentReadsAndWritesBackInTheDialectForm) {
    const std::string big = four_hundred_digits();
    const std::string input = R"({"nan": NaN, "inf": Infinity, "ninf": -Infinity,
  "int": 1, "float": 1.0, "big": )" +
                              big +
                              R"(, "dup": "first",
  "nested": {"list": [1, -2.5e-7, {"名字": "中文文本"}, [], {}], "flag": true, "none": null},
  "text": "q\" b\\ t\t nl\n ctl\u0001\u001F sl\/ \u00e9 \ud83d\ude00 lone\ud800 del)"
                              "\x7f"
                              R"(",
  "dup": "later"})";

    const Json document = json::parse(input);

    EXPECT_TRUE(std::isnan(document["nan"].get<double>()));
    EXPECT_TRUE(document["int"].is_number_integer());
    EXPECT_TRUE(document["float"].is_number_float());
    EXPECT_TRUE(json::is_big_integer(document["big"]));
    EXPECT_TRUE(json::is_any_number(document["big"]));
    EXPECT_EQ(json::big_integer_text(document["big"]), big);

    const std::string expected = R"({
  "nan": NaN,
  "inf": Infinity,
  "ninf": -Infinity,
  "int": 1,
  "float": 1.0,
  "big": )" + big +
                                 R"(,
  "dup": "later",
  "nested": {
    "list": [
      1,
      -2.5e-07,
      {
        "名字": "中文文本"
      },
      [],
      {}
    ],
    "flag": true,
    "none": null
  },
  "text": "q\" b\\ t\t nl\n ctl\u0001\u001f sl/ é 😀 lone� del)"
                                 "\x7f"
                                 R"("
})";
    EXPECT_EQ(json::dump(document), expected);
    EXPECT_EQ(json::dump(json::parse(expected)), expected);
}

TEST(JsonDialect, CompactFormIsOneLine) {
    const Json document = json::parse(R"({"a": [1, 2.5, {}, []], "b": {"c": "中"}})");
    EXPECT_EQ(json::dump_compact(document), R"({"a": [1, 2.5, {}, []], "b": {"c": "中"}})");
    EXPECT_EQ(json::dump(Json::object()), "{}");
    EXPECT_EQ(json::dump(Json::array()), "[]");
}

TEST(JsonDialect, FloatsUseTheShortestRoundTripForm) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {1.0, "1.0"},
        {0.1, "0.1"},
        {0.1 + 0.2, "0.30000000000000004"},
        {-0.0, "-0.0"},
        {0.0001, "0.0001"},
        {1e-5, "1e-05"},
        {1.234e-7, "1.234e-07"},
        {123456789012345.0, "123456789012345.0"},
        {1234567890123456.0, "1234567890123456.0"},
        {1e16, "1e+16"},
        {1e22, "1e+22"},
        {1.5e300, "1.5e+300"},
        {5e-324, "5e-324"},
        {12345.678, "12345.678"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {-std::numeric_limits<double>::infinity(), "-Infinity"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(json::dump(Json(c.value)), c.text) << c.text;
    }
}

TEST(JsonDialect, NumbersKeepTheirKind) {
    const struct {
        const char* text;
        Json::value_t kind;  // binary = big integer
        const char* written;
    } cases[] = {
        {"9223372036854775807", Json::value_t::number_integer, "9223372036854775807"},
        {"-9223372036854775808", Json::value_t::number_integer, "-9223372036854775808"},
        {"9223372036854775808", Json::value_t::number_unsigned, "9223372036854775808"},
        {"18446744073709551616", Json::value_t::binary, "18446744073709551616"},
        {"-9223372036854775809", Json::value_t::binary, "-9223372036854775809"},
        {"-0", Json::value_t::number_integer, "0"},
        {"-0.0", Json::value_t::number_float, "-0.0"},
        {"1E2", Json::value_t::number_float, "100.0"},
        {"1e400", Json::value_t::number_float, "Infinity"},
        {"-1e400", Json::value_t::number_float, "-Infinity"},
        {"1e-400", Json::value_t::number_float, "0.0"},
    };
    for (const auto& c : cases) {
        const Json value = json::parse(c.text);
        EXPECT_EQ(value.type(), c.kind) << c.text;
        EXPECT_EQ(json::dump(value), c.written) << c.text;
    }
}

TEST(JsonDialect, RejectsWhatIsNotStrictJson) {
    const std::string cases[] = {
        "",
        "\xEF\xBB\xBF{}",        // byte-order mark
        "\"\xC0\xAF\"",          // overlong '/'
        "\"\xE0\x80\xAF\"",      // overlong, three bytes
        "\"\xED\xA0\x80\"",      // surrogate encoded in UTF-8
        "\"\xF5\x80\x80\x80\"",  // above U+10FFFF
        "\"\xE4\xB8\"",          // truncated sequence
        "\"a\x01z\"",            // control character in a string
        "\"line\nbreak\"",
        "{} x",  // trailing garbage
        "{}{}",
        "01",
        "1.",
        "1e",
        "-",
        ".5",
        "+1",
        "nan",
        "infinity",
        "-NaN",
        "[1,]",
        "{\"a\": 1,}",
        "{'a': 1}",
        "{\"a\" 1}",
        "{1: 2}",
        "\"\\x\"",
        "\"\\u12G4\"",
        "\"open",
        "\x0c{}",      // form feed is not whitespace
        "\xC2\xA0{}",  // nor is a no-break space
        std::string(json::MAX_NESTING_DEPTH + 1, '[') +
            std::string(json::MAX_NESTING_DEPTH + 1, ']'),
        std::string(100000, '['),
    };
    for (const auto& text : cases) {
        EXPECT_THROW(json::parse(text), json::SyntaxError) << text.substr(0, 40);
    }
    const std::string deepest =
        std::string(json::MAX_NESTING_DEPTH, '[') + std::string(json::MAX_NESTING_DEPTH, ']');
    EXPECT_NO_THROW(json::parse(" \t\r\n" + deepest + "\n"));
}

TEST(JsonDialect, BigIntegerHelpers) {
    const Json big = json::make_big_integer("-123456789012345678901234567890");
    EXPECT_TRUE(json::is_big_integer(big));
    EXPECT_TRUE(json::is_any_number(big));
    EXPECT_EQ(json::dump(big), "-123456789012345678901234567890");
    EXPECT_THROW(json::make_big_integer("12a"), std::invalid_argument);

    const Json other_binary = Json::binary({1, 2, 3}, 7);
    EXPECT_FALSE(json::is_big_integer(other_binary));
    EXPECT_FALSE(json::is_any_number(other_binary));
    EXPECT_EQ(json::big_integer_text(other_binary), "");
    EXPECT_EQ(json::dump(other_binary), "null");
    EXPECT_FALSE(json::is_any_number(Json("1")));
}

TEST(JsonDialect, WriterRepairsInvalidUtf8SoTheFileReadsBack) {
    const Json value = Json{{"k\xFF", "a\xC0\xAFz"}};
    const std::string written = json::dump_compact(value);
    EXPECT_EQ(written, "{\"k\xEF\xBF\xBD\": \"a\xEF\xBF\xBD\xEF\xBF\xBDz\"}");
    EXPECT_NO_THROW(json::parse(written));
}

}  // namespace
