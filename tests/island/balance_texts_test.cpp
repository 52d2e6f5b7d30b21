#include <gtest/gtest.h>

#include "pet/island/balance_texts.h"

namespace pet::island {
namespace {

const std::string WJ = "\u2060";

TEST(BalanceTexts, DisplayGluesEveryBalancePhraseAndNothingElse) {
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"今天天气不错", "今天天气不错"},
        {"余额：¥ 12.34", "余" + WJ + "额" + WJ + "：" + WJ + "¥" + WJ + " " + WJ + "1" + WJ + "2" +
                              WJ + "." + WJ + "3" + WJ + "4"},
        {"充值 -￥5", "充" + WJ + "值" + WJ + " " + WJ + "-" + WJ + "￥" + WJ + "5"},
        {"赠送\n¥5", "赠送\n¥5"},  // never across a line break
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(format_balance_display(c.text), c.shown);
        EXPECT_EQ(format_balance_display(c.shown), c.shown);
    }
    const std::string line = "余额情况：余额 ¥12.34（充值 ¥10.00 / 赠送 ¥2.34）";
    const std::string once = format_balance_display(line);
    EXPECT_NE(once, line);
    EXPECT_EQ(format_balance_display(once), once);
    EXPECT_EQ(once.rfind("余额情况：余" + WJ + "额", 0), 0u);
}

TEST(BalanceTexts, UsedPercentAndItsAnimation) {
    const struct {
        const char* total;
        std::optional<double> percent;
    } cases[] = {
        {"20", 0.0},           {"10", 50.0},           {"0", 100.0},       {"-3", 100.0},
        {"25", 0.0},           {" 15 ", 25.0},         {"", std::nullopt}, {"abc", std::nullopt},
        {"nan", std::nullopt}, {"12abc", std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.total);
        EXPECT_EQ(balance_percent(c.total), c.percent);
    }
    const std::pair<double, int> indexes[] = {{0, 0},  {19.99, 0}, {20, 1}, {59.9, 2},
                                              {60, 3}, {99.99, 4}, {100, 5}};
    for (const auto& [percent, index] : indexes) {
        SCOPED_TRACE(percent);
        EXPECT_EQ(balance_event_index(percent), index);
    }
    EXPECT_STREQ(BALANCE_EVENT_NAMES[5], "余额-分文不剩");
}

}  // namespace
}  // namespace pet::island
