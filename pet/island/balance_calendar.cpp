#include "pet/island/balance_calendar.h"

#include <QString>

#include <algorithm>
#include <array>

#include "pet/festival/statutory_holidays.h"

namespace pet::island {

namespace {

constexpr std::array<int, 4> BOUNDARY_HOURS = {9, 12, 14, 18};
constexpr const char* WEEKDAY_CN[] = {"周一", "周二", "周三", "周四", "周五", "周六", "周日"};

// The tier by Beijing calendar date and hour alone: the scan never builds
// a zoned time for a boundary it only compares.
PricingTier tier_at(const QDate& date, int hour, const HolidayLookup& days_off) {
    if (date.dayOfWeek() >= 6) {
        return PricingTier::Idle;
    }
    if (days_off && days_off(date)) {
        return PricingTier::Idle;
    }
    const bool peak = (hour >= 9 && hour <= 11) || (hour >= 14 && hour <= 17);
    return peak ? PricingTier::Peak : PricingTier::Idle;
}

std::string hh_mm(const QTime& time) {
    return QString::asprintf("%02d:%02d", time.hour(), time.minute()).toStdString();
}

std::string trimmed(const std::string& text) {
    return QString::fromStdString(text).trimmed().toStdString();
}

std::string html_escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#x27;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace

const char* pricing_tier_word(PricingTier tier) {
    return tier == PricingTier::Peak ? "peak" : "idle";
}

const HolidayLookup& statutory_days_off() {
    static const HolidayLookup lookup = [](const QDate& day) {
        return festival::statutory_holiday_name(day);
    };
    return lookup;
}

const QTimeZone& beijing_zone() {
    static const QTimeZone zone("Asia/Shanghai");
    return zone;
}

QDateTime beijing_now(const QDateTime& now) {
    if (!now.isValid()) {
        return QDateTime::currentDateTimeUtc().toTimeZone(beijing_zone());
    }
    if (now.timeSpec() == Qt::LocalTime) {
        return QDateTime(now.date(), now.time(), beijing_zone());
    }
    return now.toTimeZone(beijing_zone());
}

PricingTier deepseek_pricing_tier(const QDateTime& now, const HolidayLookup& days_off) {
    const QDateTime t = beijing_now(now);
    return tier_at(t.date(), t.time().hour(), days_off);
}

PricingSwitch next_pricing_switch(const QDateTime& now, const HolidayLookup& days_off) {
    const QDateTime t = beijing_now(now);
    const QDate today = t.date();
    const QTime clock = t.time();
    const PricingTier current = tier_at(today, clock.hour(), days_off);
    for (int offset = 0; offset <= PRICING_SCAN_DAYS; ++offset) {
        const QDate date = today.addDays(offset);
        for (const int hour : BOUNDARY_HOURS) {
            if (offset == 0 && QTime(hour, 0) <= clock) {
                continue;
            }
            const PricingTier tier = tier_at(date, hour, days_off);
            if (tier != current) {
                return {tier, QDateTime(date, QTime(hour, 0), beijing_zone())};
            }
        }
    }
    const QDate tomorrow = today.addDays(1);
    return {tier_at(tomorrow, 9, days_off), QDateTime(tomorrow, QTime(9, 0), beijing_zone())};
}

std::string format_switch_time(const QDateTime& now, const QDateTime& next_time) {
    const QDateTime a = beijing_now(now);
    const QDateTime b = beijing_now(next_time);
    const std::string clock = hh_mm(b.time());
    if (a.date() == b.date()) {
        return clock;
    }
    if (a.date().addDays(1) == b.date()) {
        return "明天 " + clock;
    }
    int year_a = 0;
    int year_b = 0;
    const int week_a = a.date().weekNumber(&year_a);
    const int week_b = b.date().weekNumber(&year_b);
    const std::string weekday = WEEKDAY_CN[b.date().dayOfWeek() - 1];
    if (week_a == week_b && year_a == year_b) {
        return weekday + " " + clock;
    }
    return "下" + weekday + " " + clock;
}

TierLabels resolve_tier_labels(const std::string& mode, const std::string& custom_peak,
                               const std::string& custom_idle) {
    const QString word = QString::fromStdString(mode).trimmed().toLower();
    TierLabels labels;
    if (word == "quellan") {
        labels.peak = "沙鸥峰";
        labels.idle = "沙鸥谷";
    } else if (word == "custom") {
        const std::string peak = trimmed(custom_peak);
        const std::string idle = trimmed(custom_idle);
        labels.peak = peak.empty() ? "高峰" : peak;
        labels.idle = idle.empty() ? "空闲" : idle;
    }
    return labels;
}

std::string deepseek_pricing_hint(const QDateTime& now, const TierLabels& labels,
                                  const HolidayLookup& days_off) {
    const QDateTime t = beijing_now(now);
    const PricingTier current = deepseek_pricing_tier(t, days_off);
    const PricingSwitch next = next_pricing_switch(t, days_off);
    return "DeepSeek 当前" + labels.of(current) + " · 下一" + labels.of(next.tier) + " " +
           format_switch_time(t, next.at);
}

std::string deepseek_pricing_hint_html(const QDateTime& now, const TierLabels& labels,
                                       const std::string& peak_color, const std::string& idle_color,
                                       const HolidayLookup& days_off) {
    const QDateTime t = beijing_now(now);
    const auto span = [&](PricingTier tier) {
        const std::string& color = tier == PricingTier::Peak ? peak_color : idle_color;
        return "<span style=\"color:" + html_escaped(color) + "\">" +
               html_escaped(labels.of(tier)) + "</span>";
    };
    const PricingTier current = deepseek_pricing_tier(t, days_off);
    const PricingSwitch next = next_pricing_switch(t, days_off);
    return "DeepSeek 当前" + span(current) + " · 下一" + span(next.tier) + " " +
           format_switch_time(t, next.at);
}

std::string pricing_tier_display_text(const QDateTime& now, const TierLabels& labels,
                                      const HolidayLookup& days_off) {
    const QDateTime t = beijing_now(now);
    const PricingTier current = deepseek_pricing_tier(t, days_off);
    const PricingSwitch next = next_pricing_switch(t, days_off);
    return labels.of(current) + " → " + format_switch_time(t, next.at);
}

int tier_timer_delay_ms(const QDateTime& now, const HolidayLookup& days_off) {
    const QDateTime t = beijing_now(now);
    const qint64 until = t.msecsTo(next_pricing_switch(t, days_off).at);
    return static_cast<int>(std::clamp<qint64>(until + 250, 250, 41LL * 24 * 3600 * 1000));
}

}  // namespace pet::island
