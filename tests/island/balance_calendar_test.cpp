// The pricing calendar over a holiday table of the test's own: the week of
// 2024-01-01 (a Monday) with days off as each case says.
#include <gtest/gtest.h>

#include <set>

#include "pet/island/balance_calendar.h"

namespace pet::island {
namespace {

QDateTime beijing(int day, int hour, int minute = 0) {
    return QDateTime(QDate(2024, 1, day), QTime(hour, minute), beijing_zone());
}

HolidayLookup days_off(std::set<int> days) {
    return [days](const QDate& date) -> std::optional<std::string> {
        if (date.year() == 2024 && date.month() == 1 && days.count(date.day())) {
            return "测试假日";
        }
        return std::nullopt;
    };
}

TEST(PricingCalendar, TierByHourWeekdayAndDayOff) {
    const HolidayLookup thursday_off = days_off({4});
    const struct {
        int day, hour, minute;
        PricingTier tier;
    } cases[] = {
        {1, 8, 59, PricingTier::Idle},  {1, 9, 0, PricingTier::Peak},
        {1, 11, 59, PricingTier::Peak}, {1, 12, 0, PricingTier::Idle},
        {1, 13, 59, PricingTier::Idle}, {1, 14, 0, PricingTier::Peak},
        {1, 17, 59, PricingTier::Peak}, {1, 18, 0, PricingTier::Idle},
        {6, 10, 0, PricingTier::Idle},  {7, 15, 0, PricingTier::Idle},
        {4, 10, 0, PricingTier::Idle},  {5, 10, 0, PricingTier::Peak},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.day << " " << c.hour << ":" << c.minute);
        EXPECT_EQ(deepseek_pricing_tier(beijing(c.day, c.hour, c.minute), thursday_off), c.tier);
    }
    // A zone-less time is Beijing time as it stands; a zoned one converts.
    EXPECT_EQ(deepseek_pricing_tier(QDateTime(QDate(2024, 1, 1), QTime(10, 0)), days_off({})),
              PricingTier::Peak);
    EXPECT_EQ(
        deepseek_pricing_tier(QDateTime(QDate(2024, 1, 1), QTime(2, 0), Qt::UTC), days_off({})),
        PricingTier::Peak);
    EXPECT_EQ(
        deepseek_pricing_tier(QDateTime(QDate(2024, 1, 1), QTime(10, 0), Qt::UTC), days_off({})),
        PricingTier::Idle);
}

TEST(PricingCalendar, NextSwitchAndItsWording) {
    const struct {
        const char* name;
        std::set<int> off;
        QDateTime now;
        PricingTier tier;
        QDateTime at;
        const char* text;
    } cases[] = {
        {"Friday evening to Monday",
         {},
         beijing(5, 18, 30),
         PricingTier::Peak,
         beijing(8, 9),
         "下周一 09:00"},
        {"Monday lunch", {}, beijing(1, 12, 30), PricingTier::Peak, beijing(1, 14), "14:00"},
        {"Monday evening", {}, beijing(1, 18, 30), PricingTier::Peak, beijing(2, 9), "明天 09:00"},
        {"Tuesday evening before a Thursday off",
         {4},
         beijing(2, 18, 30),
         PricingTier::Peak,
         beijing(3, 9),
         "明天 09:00"},
        {"Wednesday off through Friday",
         {3, 4, 5},
         beijing(3, 12, 30),
         PricingTier::Peak,
         beijing(8, 9),
         "下周一 09:00"},
        {"Wednesday off through Thursday",
         {3, 4},
         beijing(3, 12, 30),
         PricingTier::Peak,
         beijing(5, 9),
         "周五 09:00"},
        {"peak to lunch", {}, beijing(2, 10, 30), PricingTier::Idle, beijing(2, 12), "12:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PricingSwitch next = next_pricing_switch(c.now, days_off(c.off));
        EXPECT_EQ(next.tier, c.tier);
        EXPECT_EQ(next.at, c.at);
        EXPECT_EQ(format_switch_time(c.now, next.at), c.text);
    }
    // More than a week ahead is still "下".
    EXPECT_EQ(format_switch_time(beijing(1, 10), beijing(17, 9)), "下周三 09:00");
}

TEST(PricingCalendar, LabelsHintsAndTheCapsuleText) {
    const struct {
        const char* mode;
        const char* peak;
        const char* idle;
        const char* want_peak;
        const char* want_idle;
    } modes[] = {
        {"default", "", "", "高峰", "空闲"},      {"  QUELLAN ", "", "", "沙鸥峰", "沙鸥谷"},
        {"custom", " ", "", "高峰", "空闲"},      {"Custom", " 忙 ", "闲", "忙", "闲"},
        {"anything", "忙", "闲", "高峰", "空闲"},
    };
    for (const auto& m : modes) {
        SCOPED_TRACE(m.mode);
        const TierLabels labels = resolve_tier_labels(m.mode, m.peak, m.idle);
        EXPECT_EQ(labels.peak, m.want_peak);
        EXPECT_EQ(labels.idle, m.want_idle);
    }
    const HolidayLookup none = days_off({});
    const QDateTime tuesday = beijing(2, 10, 30);
    EXPECT_EQ(deepseek_pricing_hint(tuesday, {}, none), "DeepSeek 当前高峰 · 下一空闲 12:00");
    EXPECT_EQ(pricing_tier_display_text(beijing(2, 18, 30), {}, none), "空闲 → 明天 09:00");

    const TierLabels odd = resolve_tier_labels("custom", "<峰&>", "\"谷'");
    EXPECT_EQ(deepseek_pricing_hint(tuesday, odd, none), "DeepSeek 当前<峰&> · 下一\"谷' 12:00");
    EXPECT_EQ(deepseek_pricing_hint_html(tuesday, odd, PEAK_COLOR, IDLE_COLOR, none),
              "DeepSeek 当前<span style=\"color:#e5484d\">&lt;峰&amp;&gt;</span> · 下一"
              "<span style=\"color:#30a46c\">&quot;谷&#x27;</span> 12:00");
}

TEST(PricingCalendar, TierTimerWaitsJustPastTheSwitch) {
    const HolidayLookup none = days_off({});
    QDateTime almost = beijing(1, 11, 59);
    almost = almost.addMSecs(59500);
    EXPECT_EQ(tier_timer_delay_ms(almost, none), 750);
    EXPECT_EQ(tier_timer_delay_ms(beijing(1, 12), none), 2 * 3600 * 1000 + 250);
}

}  // namespace
}  // namespace pet::island
