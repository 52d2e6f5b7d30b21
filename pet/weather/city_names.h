// City names of the weather feature: how a name is stored, when two names
// are one city, and the cleaning of the stored city list and region codes.
// The configuration cleans `weather_city`, `weather_city_list` and
// `weather_city_codes` with these functions.
#pragma once

#include <array>
#include <string_view>

#include <QtCore/QString>
#include <QtCore/QStringList>

#include "pet/base/json_dialect.h"

namespace pet::weather {

// The longest city list.
inline constexpr int MAX_CITIES = 12;
// The longest stored city name or label, in characters.
inline constexpr int MAX_CITY_NAME = 24;

// Administrative suffixes, in the order they are tried.
inline constexpr std::array<std::string_view, 21> ADMIN_SUFFIXES = {
    "维吾尔自治区", "壮族自治区", "回族自治区", "内蒙古自治区", "特别行政区", "自治区", "自治州",
    "自治县",       "开发区",     "高新区",     "新区",         "地区",       "街道",   "省",
    "市",           "区",         "县",         "镇",           "乡",         "旗",     "盟"};

// NFKC form (full-width letters, digits and brackets become plain),
// trimmed, cut to MAX_CITY_NAME characters. Never removes a suffix and is
// idempotent, so a stored name never shrinks from one save to the next.
QString normalize_city_name(const QString& raw);
// Any value: text as above, anything else as its text (null as "").
QString normalize_city_name(const pet::json::Json& raw);

// The normalised name without the first suffix that it ends with and is
// longer than; otherwise the normalised name. For queries only.
QString strip_city_suffix(const QString& raw);

// The names to query: none for an empty name, the normalised name, and
// its stripped form when stripping changes it.
QStringList city_name_variants(const QString& raw);

// True when the two names share a variant ("鹿城" and "鹿城区" are one city).
bool same_city(const QString& left, const QString& right);

// A list of distinct normalised city names: text items only, empty ones and
// those that are the same city as an earlier one dropped, at most
// MAX_CITIES. Anything but a list gives [].
pet::json::Json normalize_city_list(const pet::json::Json& raw);

// A map label → region code: pairs of a text key and a text value, the key
// normalised as a city name, the value trimmed, both non-empty; a later
// pair wins for the same normalised key. Anything but an object gives {}.
pet::json::Json normalize_city_codes(const pet::json::Json& raw);

}  // namespace pet::weather
