#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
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

TEST(JsonDialect, ALaterDuplicateMemberWinsInPlaceInObjectsOfAnySize) {
    // Large objects are read through an index; small ones by a scan.
    for (const int members : {3, 40, 2000}) {
        std::string text = "{";
        for (int i = 0; i < members; ++i) {
            text += "\"k" + std::to_string(i) + "\": " + std::to_string(i) + ", ";
        }
        text += "\"k1\": \"again\", \"k" + std::to_string(members - 1) + "\": null}";
        const Json document = json::parse(text);
        ASSERT_EQ(document.size(), static_cast<std::size_t>(members)) << members;
        auto it = document.begin();
        for (int i = 0; i < members; ++i, ++it) {
            EXPECT_EQ(it.key(), "k" + std::to_string(i));
        }
        EXPECT_EQ(document["k0"], 0);
        EXPECT_EQ(document["k1"], "again");
        EXPECT_TRUE(document["k" + std::to_string(members - 1)].is_null());
    }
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

    // Made from any integer text, a value is held the way the reader holds
    // it; a hand-made big integer is written in the reader's form.
    const struct {
        const char* digits;
        Json::value_t kind;
        const char* written;
    } cases[] = {
        {"007", Json::value_t::number_integer, "7"},
        {"-0", Json::value_t::number_integer, "0"},
        {"-000", Json::value_t::number_integer, "0"},
        {"-0012", Json::value_t::number_integer, "-12"},
        {"018446744073709551615", Json::value_t::number_unsigned, "18446744073709551615"},
        {"00018446744073709551616", Json::value_t::binary, "18446744073709551616"},
        {"-09223372036854775809", Json::value_t::binary, "-9223372036854775809"},
    };
    for (const auto& c : cases) {
        const Json made = json::make_big_integer(c.digits);
        EXPECT_EQ(made.type(), c.kind) << c.digits;
        EXPECT_EQ(json::dump(made), c.written) << c.digits;
        const std::string raw(c.digits);
        const Json hand_made = Json::binary(std::vector<std::uint8_t>(raw.begin(), raw.end()),
                                            json::BIG_INTEGER_SUBTYPE);
        EXPECT_EQ(json::big_integer_text(hand_made), c.written) << c.digits;
        EXPECT_EQ(json::dump_compact(Json::array({hand_made})), std::string("[") + c.written + "]");
    }
}

// Equal as the files see it: same kinds (an integer may be signed or not),
// floats bit for bit with every NaN equal, members in the same order.
bool same_value(const Json& a, const Json& b) {
    if (a.is_number_float() || b.is_number_float()) {
        if (!a.is_number_float() || !b.is_number_float()) {
            return false;
        }
        const double x = a.get<double>();
        const double y = b.get<double>();
        return (std::isnan(x) && std::isnan(y)) ||
               std::bit_cast<std::uint64_t>(x) == std::bit_cast<std::uint64_t>(y);
    }
    if (a.is_number_integer() || b.is_number_integer()) {
        return a.is_number_integer() && b.is_number_integer() && a == b;
    }
    if (a.type() != b.type()) {
        return false;
    }
    if (a.is_binary()) {
        return json::big_integer_text(a) == json::big_integer_text(b);
    }
    if (a.is_array()) {
        if (a.size() != b.size()) {
            return false;
        }
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (!same_value(a[i], b[i])) {
                return false;
            }
        }
        return true;
    }
    if (a.is_object()) {
        if (a.size() != b.size()) {
            return false;
        }
        for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y) {
            if (x.key() != y.key() || !same_value(x.value(), y.value())) {
                return false;
            }
        }
        return true;
    }
    return a == b;
}

class RandomDocuments {
  public:
    explicit RandomDocuments(unsigned seed) : random_(seed) {}

    Json value(int depth_left) {
        switch (pick(depth_left > 0 ? 9 : 7)) {
            case 0:
                return nullptr;
            case 1:
                return pick(2) == 1;
            case 2:
                return integer();
            case 3:
                return number_float();
            case 4:
                return big_integer();
            case 5:
            case 6:
                return text();
            case 7: {
                Json array = Json::array();
                for (int n = pick(5); n > 0; --n) {
                    array.push_back(value(depth_left - 1));
                }
                return array;
            }
            default: {
                Json object = Json::object();
                for (int n = pick(5); n > 0; --n) {
                    object[text()] = value(depth_left - 1);
                }
                return object;
            }
        }
    }

  private:
    int pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random_); }

    Json integer() {
        static const Json EDGES[] = {0,
                                     -1,
                                     std::numeric_limits<std::int64_t>::min(),
                                     std::numeric_limits<std::int64_t>::max(),
                                     std::numeric_limits<std::uint64_t>::max(),
                                     std::uint64_t(1) << 63};
        if (pick(3) == 0) {
            return EDGES[pick(static_cast<int>(std::size(EDGES)))];
        }
        return static_cast<std::int64_t>(random_());
    }

    Json number_float() {
        static const double EDGES[] = {0.0,
                                       -0.0,
                                       1.0,
                                       0.1,
                                       1e15,
                                       1e16,
                                       5e-324,
                                       std::numeric_limits<double>::max(),
                                       std::numeric_limits<double>::quiet_NaN(),
                                       std::numeric_limits<double>::infinity(),
                                       -std::numeric_limits<double>::infinity()};
        if (pick(3) == 0) {
            return EDGES[pick(static_cast<int>(std::size(EDGES)))];
        }
        // Any bit pattern: subnormals, NaNs and infinities included.
        return std::bit_cast<double>(static_cast<std::uint64_t>(random_()));
    }

    // Integer text of any length, with leading zeros and signed zeros.
    Json big_integer() {
        std::string digits = pick(2) ? "-" : "";
        digits.append(static_cast<std::size_t>(pick(3)), '0');
        for (int n = pick(40); n >= 0; --n) {
            digits += static_cast<char>('0' + pick(10));
        }
        return json::make_big_integer(digits);
    }

    std::string text() {
        static const char* const PIECES[] = {
            "a",    "Key", " ",    "\"", "\\",           "/",      "\n",  "\t", "\x01", "\x1f",
            "\x7f", "é",   "中文", "😀",  "\xEF\xBF\xBD", "\u2028", "NaN", "1",  "{",    "]"};
        std::string out;
        for (int n = pick(6); n > 0; --n) {
            out += PIECES[pick(static_cast<int>(std::size(PIECES)))];
        }
        if (pick(20) == 0) {
            out += std::string(1, '\0');
        }
        return out;
    }

    std::mt19937_64 random_;
};

TEST(JsonDialect, EverythingWrittenReadsBackEqual) {
    for (unsigned seed = 1; seed <= 400; ++seed) {
        RandomDocuments documents(seed);
        const Json document = documents.value(5);
        for (const std::string& written : {json::dump(document), json::dump_compact(document)}) {
            Json read;
            ASSERT_NO_THROW(read = json::parse(written)) << "seed " << seed << ": " << written;
            EXPECT_TRUE(same_value(read, document)) << "seed " << seed << ": " << written;
        }
    }
    // As deep as the reader goes, objects and lists mixed.
    Json deepest = Json::array();
    for (int level = 1; level < json::MAX_NESTING_DEPTH; ++level) {
        deepest = level % 2 ? Json{{"k", std::move(deepest)}} : Json::array({std::move(deepest)});
    }
    EXPECT_TRUE(same_value(json::parse(json::dump(deepest)), deepest));
}

// `innermost` inside lists, `depth` containers deep in all.
Json nested(int depth, Json innermost) {
    Json value = std::move(innermost);
    for (int level = 1; level < depth; ++level) {
        value = Json::array({std::move(value)});
    }
    return value;
}

TEST(JsonDialect, WriterRefusesWhatItsReaderWouldRefuseOrReadAsAnother) {
    const int too_deep = json::MAX_NESTING_DEPTH + 1;
    const Json refused[] = {
        nested(too_deep, Json::array()),
        nested(too_deep, Json::object()),
        Json{{"a", nested(json::MAX_NESTING_DEPTH, Json{{"b", 1}})}},
        // Names that one repair makes equal; the reader would keep one.
        Json{{"k\xFF", 1}, {"k\xFE", 2}},
        Json{{"k\xEF\xBF\xBD", 1}, {"k\xC0", 2}},
        Json::array({1, Json{{"x", Json{{"\xFF", 1}, {"\xC3", 2}}}}}),
    };
    for (const Json& document : refused) {
        EXPECT_THROW(json::dump(document), json::SyntaxError);
        EXPECT_THROW(json::dump_compact(document), json::SyntaxError);
        EXPECT_NO_THROW(json::dump_compact_text(document));
    }
    // Repaired names that stay distinct are written.
    const Json distinct = Json{{"k\xFF", 1}, {"j\xFF", 2}};
    EXPECT_EQ(json::parse(json::dump(distinct)).size(), 2u);
}

TEST(JsonDialect, WriterRepairsInvalidUtf8SoTheFileReadsBack) {
    const Json value = Json{{"k\xFF", "a\xC0\xAFz"}};
    const std::string written = json::dump_compact(value);
    EXPECT_EQ(written, "{\"k\xEF\xBF\xBD\": \"a\xEF\xBF\xBD\xEF\xBF\xBDz\"}");
    EXPECT_NO_THROW(json::parse(written));
}

TEST(JsonDialect, MinifiedTextHasNoBlanksAndKeepsNonAsciiAsItself) {
    const Json value = Json{{"名", Json::array({1, 2.0, "x\n"})}, {"b", nullptr}};
    EXPECT_EQ(json::dump_minified_text(value), "{\"名\":[1,2.0,\"x\\n\"],\"b\":null}");
}

}  // namespace
