#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pet/weather/city_names.h"

namespace {

using pet::json::Json;
namespace weather = pet::weather;

TEST(CityNames, NormalizeIsNfkcTrimmedCutAndIdempotent) {
    struct Case {
        QString raw;
        QString expected;
    };
    const std::vector<Case> cases = {
        {"  北京 ", "北京"},
        {"ＡＢＣ１（东）", "ABC1(东)"},
        {"景德镇市", "景德镇市"},
        {"新乡", "新乡"},  // never shortened, although 乡 is a suffix
        {QString(30, QChar(u'城')), QString(24, QChar(u'城'))},
        // A blank at the cut would vanish at the next save.
        {QString(23, QChar(u'a')) + " b", QString(23, QChar(u'a'))},
        {QString::fromUtf8("😀").repeated(25), QString::fromUtf8("😀").repeated(24)},
    };
    for (const Case& c : cases) {
        const QString once = weather::normalize_city_name(c.raw);
        EXPECT_EQ(once, c.expected) << c.raw.toStdString();
        EXPECT_EQ(weather::normalize_city_name(once), once);
    }
    EXPECT_EQ(weather::normalize_city_name(Json(nullptr)), QString());
    EXPECT_EQ(weather::normalize_city_name(Json(5)), QStringLiteral("5"));
}

TEST(CityNames, SuffixesMakeVariantsForQueriesOnly) {
    EXPECT_EQ(weather::strip_city_suffix("景德镇市"), QStringLiteral("景德镇"));
    EXPECT_EQ(weather::strip_city_suffix("市"), QStringLiteral("市"));
    EXPECT_EQ(weather::strip_city_suffix("乌鲁木齐新区"), QStringLiteral("乌鲁木齐"));
    EXPECT_EQ(weather::city_name_variants("景德镇市"),
              (QStringList{QStringLiteral("景德镇市"), QStringLiteral("景德镇")}));
    EXPECT_EQ(weather::city_name_variants("  "), QStringList());
    EXPECT_TRUE(weather::same_city("鹿城", "鹿城区"));
    EXPECT_FALSE(weather::same_city("新乡", "新余"));
}

TEST(CityNames, ListKeepsTheFirstOfEachCityUpToTwelve) {
    const Json raw =
        Json::array({"鹿城", "鹿城区", 5, "", "  ", " 北京 ", "北京市", "ＡＢＣ", "ABC"});
    EXPECT_EQ(weather::normalize_city_list(raw), Json::array({"鹿城", "北京", "ABC"}));

    Json thirteen = Json::array();
    for (int i = 1; i <= 13; ++i) {
        thirteen.push_back("城" + std::to_string(i));
    }
    const Json twelve = weather::normalize_city_list(thirteen);
    ASSERT_EQ(twelve.size(), 12u);
    EXPECT_EQ(twelve.back(), "城12");
    EXPECT_EQ(weather::normalize_city_list("北京"), Json::array());
}

TEST(CityNames, CodesKeepTextPairsUnderNormalisedLabels) {
    const Json raw = {{" 北京 ", " 101010100 "}, {"上海", 5},          {"", "1"}, {"朝阳", "  "},
                      {"天津", "101030100"},     {"北京", "101010200"}};
    EXPECT_EQ(weather::normalize_city_codes(raw),
              (Json{{"北京", "101010200"}, {"天津", "101030100"}}));
    EXPECT_EQ(weather::normalize_city_codes(Json::array()), Json::object());
}

}  // namespace
