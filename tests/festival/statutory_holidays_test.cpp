#include <gtest/gtest.h>

#include "pet/festival/statutory_holidays.h"

namespace pet::festival {
namespace {

TEST(StatutoryHolidays, NamesDaysOffAndNothingElse) {
    const struct {
        QDate day;
        const char* name;  // null: not a day off
    } cases[] = {
        {{2025, 10, 1}, "国庆节"}, {{2025, 10, 6}, "中秋节"}, {{2025, 10, 8}, "国庆节"},
        {{2025, 10, 9}, nullptr},  // the first working day after
        {{2025, 9, 28}, nullptr},  // a make-up working Sunday
        {{2025, 1, 26}, nullptr},  // a make-up working Sunday
        {{2025, 1, 28}, "春节"},   {{2025, 2, 4}, "春节"},    {{2025, 2, 5}, nullptr},
        {{2024, 2, 17}, "春节"},   {{2024, 2, 18}, nullptr},  {{2023, 12, 30}, "元旦"},
        {{2026, 10, 7}, "国庆节"}, {{2026, 10, 10}, nullptr}, {{2026, 2, 23}, "春节"},
        {{2027, 1, 1}, nullptr},   // past the published arrangements
        {{2019, 10, 1}, nullptr},  // before them
        {QDate(), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.day.toString(Qt::ISODate).toStdString());
        const auto name = statutory_holiday_name(c.day);
        if (c.name == nullptr) {
            EXPECT_FALSE(name.has_value());
        } else {
            ASSERT_TRUE(name.has_value());
            EXPECT_EQ(*name, c.name);
        }
        // The cached answer is the same.
        EXPECT_EQ(statutory_holiday_name(c.day), name);
    }
}

TEST(StatutoryHolidays, ManyDistinctDatesKeepAnsweringRight) {
    // More dates than the cache holds: it starts over, never answers wrong.
    QDate day(2023, 1, 1);
    for (int i = 0; i < 1500; ++i, day = day.addDays(1)) {
        statutory_holiday_name(day);
    }
    EXPECT_EQ(statutory_holiday_name({2024, 10, 3}), std::optional<std::string>("国庆节"));
    EXPECT_FALSE(statutory_holiday_name({2024, 10, 12}).has_value());
}

}  // namespace
}  // namespace pet::festival
