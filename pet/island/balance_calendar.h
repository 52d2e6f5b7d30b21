// The chat service's peak and idle pricing in Beijing time: peak on working
// days 09:00–12:00 and 14:00–18:00, idle otherwise, with weekends and the
// statutory days off idle all day; the next switch and how it is worded.
// Plain functions; the statutory days come through a lookup so that tests
// can hand in their own table.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QTimeZone>

#include <functional>
#include <optional>
#include <string>

namespace pet::island {

enum class PricingTier { Peak, Idle };

// "peak" or "idle".
const char* pricing_tier_word(PricingTier tier);

inline constexpr const char* PEAK_COLOR = "#e5484d";
inline constexpr const char* IDLE_COLOR = "#30a46c";
inline constexpr int PRICING_SCAN_DAYS = 40;

// A day off's name for a date, nothing for a working day.
using HolidayLookup = std::function<std::optional<std::string>(const QDate&)>;
// The embedded statutory calendar.
const HolidayLookup& statutory_days_off();

const QTimeZone& beijing_zone();
// A time without a zone (local time spec) is read as Beijing time as it
// stands; a zoned one is converted; an invalid one means now.
QDateTime beijing_now(const QDateTime& now = QDateTime());

PricingTier deepseek_pricing_tier(const QDateTime& now,
                                  const HolidayLookup& days_off = statutory_days_off());

struct PricingSwitch {
    PricingTier tier = PricingTier::Idle;
    QDateTime at;  // Beijing time
};
PricingSwitch next_pricing_switch(const QDateTime& now,
                                  const HolidayLookup& days_off = statutory_days_off());

// "HH:MM", "明天 HH:MM", "周四 09:00" within the ISO week, else "下周一 09:00".
std::string format_switch_time(const QDateTime& now, const QDateTime& next_time);

struct TierLabels {
    std::string peak = "高峰";
    std::string idle = "空闲";
    const std::string& of(PricingTier tier) const {
        return tier == PricingTier::Peak ? peak : idle;
    }
};
// `default` (any other word), `quellan` or `custom`, case and blanks aside.
TierLabels resolve_tier_labels(const std::string& mode = "default",
                               const std::string& custom_peak = "",
                               const std::string& custom_idle = "");

// "DeepSeek 当前高峰 · 下一空闲 12:00".
std::string deepseek_pricing_hint(const QDateTime& now, const TierLabels& labels = {},
                                  const HolidayLookup& days_off = statutory_days_off());
// The same sentence with each label escaped and coloured by its tier.
std::string deepseek_pricing_hint_html(const QDateTime& now, const TierLabels& labels = {},
                                       const std::string& peak_color = PEAK_COLOR,
                                       const std::string& idle_color = IDLE_COLOR,
                                       const HolidayLookup& days_off = statutory_days_off());

// The capsule's tier text: "空闲 → 明天 09:00".
std::string pricing_tier_display_text(const QDateTime& now, const TierLabels& labels = {},
                                      const HolidayLookup& days_off = statutory_days_off());

// Milliseconds the island's tier timer waits for the switch after `now`:
// at least 250, and 250 past the switch so that the tier has changed.
int tier_timer_delay_ms(const QDateTime& now, const HolidayLookup& days_off = statutory_days_off());

}  // namespace pet::island
