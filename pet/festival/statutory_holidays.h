// The Chinese statutory days off as the State Council's yearly notices
// arrange them. A make-up working day is not a day off; a date outside the
// published arrangements is an ordinary day.
#pragma once

#include <QDate>

#include <optional>
#include <string>

namespace pet::festival {

// The last date the embedded arrangements speak for.
QDate statutory_table_end();

// The day off's name ("国庆节" …), nothing for any other date. Lookups are
// cached for up to 1024 dates; safe from any thread.
std::optional<std::string> statutory_holiday_name(const QDate& day);

}  // namespace pet::festival
