#include "pet/phrases/template_renderer.h"

#include <gtest/gtest.h>

#include "pet/phrases/placeholder_format.h"

namespace pet::phrases {
namespace {

Json parse(const char* text) {
    return json::parse(text);
}

QString render(const char* text, const Json& values = Json::object(),
               const std::set<std::string>& autohide = {}) {
    return render_template(QString::fromUtf8(text), values, autohide);
}

TEST(RenderTemplate, WorkedExamples) {
    struct Case {
        const char* text;
        const char* values;
        std::set<std::string> autohide;
        const char* expected;
    };
    const Case cases[] = {
        // The display hint of approval.tool with only `name` given.
        {"{name} 在请求审批：{label}", R"({"name": "Cursor"})", {}, "Cursor 在请求审批：{label}"},
        // An auto-hidden session name in full-width parentheses.
        {"{name} 在等你（{sessionName}）", R"({"name": "K"})", {"sessionName"}, "K 在等你"},
        {"{name} 在等你（{sessionName}）",
         R"({"name": "K", "sessionName": "修复"})",
         {"sessionName"},
         "K 在等你（修复）"},
        {"{name} 在等你（{sessionName}）",
         R"({"name": "K", "sessionName": ""})",
         {"sessionName"},
         "K 在等你"},
        // Nothing hidden: double spaces and outer blanks stay.
        {" a  {name}  b ", R"({"name": "K"})", {"sessionName"}, " a  K  b "},
        // Hidden: leftover brackets go, spaces collapse, ends are trimmed.
        {" a  ({x}) `{x}` {name} ", R"({"name": "K"})", {"x"}, "a K"},
        // Removal comes before the spaces collapse.
        {"a ( {x} ) b", R"({})", {"x"}, "a ( ) b"},
        // Payload entries lend their names; explicit values win.
        {"{payload.a} {data.a} {a}", R"({"payload": {"a": 1}})", {}, "1 1 1"},
        {"{payload.a} {data.a} {a}", R"({"payload": {"a": 1}, "a": 2})", {}, "1 1 2"},
        {"{data}", R"({"payload": {"data": "own"}})", {}, "own"},
        // Positions and keys at any depth; a position past the end stays.
        {"{questions[0][options][0][label]}",
         R"({"questions": [{"options": [{"label": "是"}]}]})",
         {},
         "是"},
        {"{questions[0][options][1][label]}",
         R"({"questions": [{"options": [{"label": "是"}]}]})",
         {},
         "{questions[0][options][1][label]}"},
        {"{m['k']}{m[\"k\"]}{m[k]}{m.k-2}", R"({"m": {"k": "v", "k-2": "w"}})", {}, "vvvw"},
        // A key step on a text, a number key on a list, a bare number.
        {"{name.length}", R"({"name": "abc"})", {}, "{name.length}"},
        {"{l[x]} {l[-1]} {0} {}", R"({"l": [1]})", {}, "{l[x]} {l[-1]} {0} {}"},
        // Doubled braces; malformed templates come back unchanged.
        {"{{name}} {{ {name} }}", R"({"name": "K"})", {}, "{name} { K }"},
        {"a } {name}", R"({"name": "K"})", {}, "a } {name}"},
        {"{{x}} {name", R"({"name": "K"})", {}, "{{x}} {name"},
        // Formats: numbers and texts; a nested one is not expanded.
        {"{n:03d}", R"({"n": 7})", {}, "007"},
        {"{s:03d}", R"({"s": "7"})", {}, "{s:03d}"},
        {"{n:{w}}", R"({"n": 7, "w": 5})", {}, "{n:{w}}"},
        // Conversions.
        {"{s!r} {s!a} {n!r} {s!s:>4}", R"({"s": "é", "n": 3})", {}, "'é' '\\xe9' 3    é"},
        {"{m!r} {l}",
         R"({"m": {"k": [1, true, null]}, "l": ["a"]})",
         {},
         "{'k': [1, True, None]} ['a']"},
        {"{s!x} {s!}", R"({"s": "v"})", {}, "{s!x} {s!}"},
        // Failures of hidden placeholders vanish too.
        {"a {x.y} {x!q} b", R"({"x": "t"})", {"x"}, "a b"},
        // Shown as missing only when null or empty: 0 and [] show.
        {"{z}|{e}|{f}|{n}",
         R"({"z": 0, "e": [], "f": false, "n": null})",
         {"z", "e", "f"},
         "0|[]|false|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(render(c.text, parse(c.values), c.autohide).toStdString(), c.expected);
    }
}

TEST(RenderTemplate, FormatsFollowTheCommonMiniLanguage) {
    struct Case {
        const char* value;
        const char* spec;
        const char* expected;  // nullptr: the format does not fit
    };
    const Case cases[] = {
        {R"(7)", "03d", "007"},
        {R"(1234)", "010,", "00,001,234"},
        {R"(-1234)", "010,", "-0,001,234"},
        {R"(1234)", "*=10,", "*****1,234"},
        {R"(255)", "#012_x", "0x0_0000_00ff"},
        {R"(255)", "#X", "0XFF"},
        {R"(-255)", "#x", "-0xff"},
        {R"(12)", "_b", "1100"},
        {R"(8)", "#o", "0o10"},
        {R"(65)", "c", "A"},
        {R"(5)", "+", "+5"},
        {R"(5)", " 04", " 005"},
        {R"(-5)", "=+5", "-   5"},
        {R"(123456789)", "_", "123_456_789"},
        {R"(3)", "e", "3.000000e+00"},
        {R"(5)", ".2", nullptr},
        {R"(1234)", ",x", nullptr},
        {R"(7)", "s", nullptr},
        {R"(-7)", "c", nullptr},
        {R"(12.0)", ".2", "1.2e+01"},
        {R"(1.0)", ".3", "1.0"},
        {R"(100.0)", ".3", "1e+02"},
        {R"(12.5)", ".3", "12.5"},
        {R"(1e-05)", "", "1e-05"},
        {R"(1e+16)", "", "1e+16"},
        {R"(1.5)", "", "1.5"},
        {R"(1234567.0)", ",.2f", "1,234,567.00"},
        {R"(-0.04)", "z.1f", "0.0"},
        {R"(1.5)", "%", "150.000000%"},
        {R"(0.1)", ".1%", "10.0%"},
        {R"(1.0)", "#g", "1.00000"},
        {R"(123456.0)", "g", "123456"},
        {R"(1234567.0)", "g", "1.23457e+06"},
        {R"(2.5)", ".0f", "2"},
        {R"(1.0)", "#.0f", "1."},
        {R"(1234.5)", "010,.1f", "0,001,234.5"},
        {R"(1.5)", "d", nullptr},
        {R"(0.0)", ".3", "0.0"},
        {R"(3.14159)", ">10.3f", "     3.142"},
        {R"(-2.0)", "+.1e", "-2.0e+00"},
        {R"(1e+100)", ".3", "1e+100"},
        {R"("ab")", "^7", "  ab   "},
        {R"("abc")", ".2", "ab"},
        {R"("ab")", "05", "ab000"},
        {R"("ab")", "x>5", "xxxab"},
        {R"("你好")", "*^6", "**你好**"},
        {R"("ab")", "+", nullptr},
        {R"("ab")", "d", nullptr},
        {R"("ab")", "=", nullptr},
        {R"("ab")", "#", nullptr},
        {R"("ab")", ",", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.value) + " : " + c.spec);
        const std::string placeholder = std::string("{v:") + c.spec + "}";
        const std::string expected = c.expected ? c.expected : placeholder;
        EXPECT_EQ(render(placeholder.c_str(), Json{{"v", parse(c.value)}}).toStdString(), expected);
    }
}

TEST(RenderTemplate, WidthPrecisionAndLengthAreCapped) {
    const Json values = {{"n", 7}, {"s", "ab"}, {"f", 1.5}};
    // At the cap the field is honoured; past it the placeholder stays.
    EXPECT_EQ(render("{n:256}", values).size(), 256);
    EXPECT_EQ(render("{s:<256}", values).size(), 256);
    for (const char* refused : {"{n:257}", "{n:999999999}", "{s:99999999999999999999999}",
                                "{f:.257f}", "{f:.999999999}", "{s:x^100000}"}) {
        EXPECT_EQ(render(refused, values).toStdString(), refused);
    }
    EXPECT_EQ(render("{f:.256f}", values).size(), 258);  // "1." and 256 digits
    EXPECT_EQ(format_float_value(1e308, ".256f")->size(), 309 + 257);

    // Long values and many placeholders are cut to the bubble's limit.
    const Json long_text = {{"s", std::string(100000, 'x')}};
    const QString cut = render("{s}{s}", long_text);
    EXPECT_EQ(cut.size(), RENDERED_MAX_CHARS + 1);
    EXPECT_TRUE(cut.endsWith(QStringLiteral("…")));
    std::string many;
    for (int i = 0; i < 5000; ++i)
        many += "{n:>200}";
    EXPECT_EQ(render(many.c_str(), values).size(), RENDERED_MAX_CHARS + 1);
    std::string malformed(5000, 'y');
    malformed += '{';
    EXPECT_EQ(render(malformed.c_str()).size(), RENDERED_MAX_CHARS + 1);
}

TEST(RenderTemplate, RepresentationsOfDeepOrWideValuesAreCapped) {
    Json deep = "end";
    for (int i = 0; i < 1000; ++i)
        deep = Json::array({std::move(deep)});
    Json wide = Json::object();
    for (int i = 0; i < 2000; ++i)
        wide["key" + std::to_string(i)] = std::string(50, 'v');
    for (const Json* value : {&deep, &wide}) {
        for (const char* text : {"{v!r}", "{v!a}", "{v}"}) {
            const QString rendered = render(text, Json{{"v", *value}});
            EXPECT_LE(rendered.size(), RENDERED_MAX_CHARS + 1) << text;
            EXPECT_TRUE(rendered.startsWith(QLatin1Char('[')) ||
                        rendered.startsWith(QLatin1Char('{')));
        }
    }
    EXPECT_NE(render("{v!r}", Json{{"v", deep}}).indexOf(QStringLiteral("[…]")), -1);
    // A cut never splits a character.
    std::string chinese;
    for (int i = 0; i < 1000; ++i)
        chinese += "你";
    for (const char* text : {"{v!r}", "{l}"}) {
        const QString cut = render(text, Json{{"v", chinese}, {"l", Json::array({chinese})}});
        EXPECT_FALSE(cut.contains(QChar::ReplacementCharacter)) << text;
        EXPECT_TRUE(cut.endsWith(QStringLiteral("…"))) << text;
    }
}

}  // namespace
}  // namespace pet::phrases
