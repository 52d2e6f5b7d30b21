#include "pet/config_schema/config_cleaning.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include <QtCore/QRegularExpression>
#include <QtCore/QString>

#include "pet/base/config_value_rules.h"
#include "pet/base/hotkey_text.h"
#include "pet/base/text_chars.h"
#include "pet/config_schema/config_group_defaults.h"

namespace pet::config {

namespace {

constexpr int SELF_TALK_LINE_MAX_CHARS = 120;
// Until format 4 the factory cache size was 32 MB; files of those versions
// still carry it although the user never chose it.
constexpr std::int64_t OLD_DEFAULT_CACHE_MB = 32;

const Json& null_value() {
    static const Json null_json;
    return null_json;
}

Json clean_self_talk_texts(const Json* value, const Json& default_lines) {
    if (value == nullptr || !value->is_array()) {
        return default_lines;
    }
    Json lines = Json::array();
    for (const Json& item : *value) {
        const QString line = pet::text::left_chars(
            QString::fromStdString(value_as_text(item)).trimmed(), SELF_TALK_LINE_MAX_CHARS);
        if (line.isEmpty()) {
            continue;
        }
        const Json text = line.toStdString();
        if (std::find(lines.begin(), lines.end(), text) == lines.end()) {
            lines.push_back(text);
        }
    }
    return lines.empty() ? default_lines : lines;
}

Json clean_recycle_minutes(const Json* value, const Json& default_minutes) {
    const std::optional<double> number = number_from_value(value ? *value : null_value());
    if (!number || std::isnan(*number)) {
        return default_minutes;
    }
    const double minutes = std::min(std::max(*number, 0.0), 120.0);
    if (minutes <= 0.0) {
        return 0;  // recycling off
    }
    return static_cast<std::int64_t>(std::trunc(std::max(2.0, minutes)));
}

// Zero in any form the number rule reads (0, 0.0, "0", false).
bool is_zero(const Json& value) {
    const std::optional<double> number = number_from_value(value);
    return number && *number == 0.0;
}

double default_number(const ConfigKey& key) {
    return number_from_value(key.default_value).value_or(0.0);
}

std::int64_t default_integer(const ConfigKey& key) {
    return key.default_value.is_number_integer() ? key.default_value.get<std::int64_t>() : 0;
}

bool default_bool(const ConfigKey& key) {
    return is_truthy(key.default_value);
}

std::string default_text(const ConfigKey& key) {
    return value_as_text(key.default_value);
}

}  // namespace

std::optional<Json> clean_key_value(const ConfigKey& key, const Json* value,
                                    const SettingsCleaning& options) {
    const Json& present = value ? *value : null_value();
    switch (key.rule) {
        case ValueRule::Stored:
        case ValueRule::MergedOnLoad:
            return std::nullopt;
        case ValueRule::Number:
            if (key.zero_is_default && is_zero(present)) {
                return default_number(key);
            }
            return float_or_default(present, default_number(key), key.minimum, key.maximum);
        case ValueRule::Integer:
            if (key.zero_is_default && is_zero(present)) {
                return default_integer(key);
            }
            return int_or_default(present, default_integer(key), key.minimum, key.maximum);
        case ValueRule::Switch:
            return bool_or_default(present, default_bool(key));
        case ValueRule::Truthy:
            return truthy_or_default(value, default_bool(key));
        case ValueRule::Choice:
            return choice_or_default(value, default_text(key), key.choices, key.choice_form);
        case ValueRule::Text:
            return text_up_to(present, key.max_chars, key.non_text);
        case ValueRule::SelfTalkTexts:
            return clean_self_talk_texts(value, key.default_value);
        case ValueRule::RecycleMinutes:
            return clean_recycle_minutes(value, key.default_value);
        case ValueRule::CacheSizeMb: {
            const std::int64_t megabytes = int_or_default(present, default_integer(key), 4, 64);
            if (megabytes == OLD_DEFAULT_CACHE_MB &&
                options.source_version < CONFIG_FORMAT_VERSION) {
                return default_integer(key);
            }
            return megabytes;
        }
        case ValueRule::QuietMinutes:
            return normalize_quiet_minutes(present);
        case ValueRule::Hotkey:
            return pet::hotkeys::normalize(present).toStdString();
        case ValueRule::Group:
            if (key.group_objects_only && !(value && value->is_object())) {
                return std::nullopt;
            }
            return key.group(value ? *value : key.default_value);
    }
    return std::nullopt;
}

namespace {

void clean_key(Json& data, const ConfigKey& key, const SettingsCleaning& options) {
    const std::string name(key.name);
    // One search per key: lookups in an ordered map are linear.
    const auto found = data.find(name);
    const bool present = found != data.end();
    std::optional<Json> cleaned = clean_key_value(key, present ? &*found : nullptr, options);
    if (!cleaned) {
        return;
    }
    if (present) {
        *found = std::move(*cleaned);
    } else {
        data[name] = std::move(*cleaned);
    }
}

void clean_step(Json& data, int step, const SettingsCleaning& options) {
    for (const ConfigKey& key : config_key_table()) {
        if (key.pass_step == step) {
            clean_key(data, key, options);
        }
    }
}

// Both intervals are clamped first; then the minimum is the smaller one.
void order_self_talk_intervals(Json& data) {
    Json& low = data["self_talk_min_interval"];
    Json& high = data["self_talk_max_interval"];
    if (low.is_number() && high.is_number() && low.get<double>() > high.get<double>()) {
        std::swap(low, high);
    }
}

// `island_network_enabled` is retired: a true value becomes the "network"
// segment of the metric list, so every saved file holds false.
void fold_island_network(Json& data) {
    if (data["island_network_enabled"] != Json(true)) {
        return;
    }
    Json& metrics = data["island_metrics"];
    if (!metrics.is_array()) {
        metrics = Json::array();
    }
    const Json network = "network";
    if (std::find(metrics.begin(), metrics.end(), network) == metrics.end()) {
        metrics.push_back(network);
    }
    data["island_network_enabled"] = false;
}

void apply_per_pet_rules(Json& data, const SettingsCleaning& options) {
    clean_step(data, PER_PET_RULES_STEP, options);
    order_self_talk_intervals(data);
}

// A version value as a whole number: true and false are 1 and 0, a
// fraction is truncated toward zero, text counts only when it spells a
// whole decimal number (a sign and surrounding blanks allowed), and values
// beyond the 64-bit range stop at its ends. NaN, infinities, other text and
// other types give nothing.
std::optional<std::int64_t> integer_version(const Json& value) {
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    constexpr auto min = std::numeric_limits<std::int64_t>::min();
    switch (value.type()) {
        case Json::value_t::boolean:
            return value.get<bool>() ? 1 : 0;
        case Json::value_t::number_integer:
            return value.get<std::int64_t>();
        case Json::value_t::number_unsigned:
            return static_cast<std::int64_t>(std::min<std::uint64_t>(
                value.get<std::uint64_t>(), static_cast<std::uint64_t>(max)));
        case Json::value_t::number_float: {
            const double number = value.get<double>();
            if (!std::isfinite(number)) {
                return std::nullopt;
            }
            if (number >= 9.2e18) {
                return max;
            }
            if (number <= -9.2e18) {
                return min;
            }
            return static_cast<std::int64_t>(std::trunc(number));
        }
        case Json::value_t::binary: {
            const std::string digits = pet::json::big_integer_text(value);
            if (digits.empty()) {
                return std::nullopt;
            }
            return digits.front() == '-' ? min : max;
        }
        case Json::value_t::string: {
            // Whole-number text only: "2.5" does not convert.
            const QString text = QString::fromStdString(value.get<std::string>()).trimmed();
            static const QRegularExpression whole_number(QStringLiteral("^[+-]?[0-9]+$"));
            if (!whole_number.match(text).hasMatch()) {
                return std::nullopt;
            }
            bool ok = false;
            const qlonglong number = text.toLongLong(&ok);
            if (ok) {
                return number;
            }
            return text.startsWith(QLatin1Char('-')) ? min : max;
        }
        default:
            return std::nullopt;
    }
}

}  // namespace

std::int64_t config_file_version(const Json& document) {
    if (!document.is_object()) {
        return 1;
    }
    const auto found = document.find("version");
    if (found == document.end() || !is_truthy(*found)) {
        return 1;
    }
    return integer_version(*found).value_or(1);
}

bool is_valid_click_sound_pack(const Json& value) {
    if (!value.is_object()) {
        return false;
    }
    const auto kind = value.find("kind");
    if (kind == value.end() || !is_truthy(*kind)) {
        return false;
    }
    const QString word = QString::fromStdString(value_as_text(*kind)).trimmed().toLower();
    return word == u"file" || word == u"folder" || word == u"builtin";
}

void apply_per_pet_migrations(Json& data, const Json& raw) {
    if (config_file_version(raw) < 2) {
        data["scale"] = find_config_key("scale")->default_value;
    }
    // find() on a value that is not an object finds nothing.
    const auto pack = raw.find("click_sound_pack");
    if (pack != raw.end() && is_valid_click_sound_pack(*pack)) {
        return;
    }
    QString old_path;
    const auto path = raw.find("click_sound_path");
    if (path != raw.end() && is_truthy(*path)) {
        old_path = QString::fromStdString(value_as_text(*path)).trimmed();
    }
    if (old_path.isEmpty()) {
        data["click_sound_pack"] = click_sound_pack_defaults();
    } else {
        data["click_sound_pack"] =
            Json{{"kind", "file"}, {"id", "custom"}, {"path", old_path.toStdString()}};
    }
}

void normalize_pet_settings(Json& data, const SettingsCleaning& options) {
    if (!data.is_object()) {
        data = Json::object();
    }
    for (int step = 1; step <= LAST_PASS_STEP; ++step) {
        if (step == PER_PET_RULES_STEP) {
            apply_per_pet_rules(data, options);
        } else {
            clean_step(data, step, options);
        }
        if (step == ISLAND_STEP) {
            fold_island_network(data);
        }
    }
}

Json normalize_pet_profile_snapshot(const Json& raw) {
    Json snapshot = Json::object();
    for (std::string_view name : per_pet_keys()) {
        snapshot[std::string(name)] = find_config_key(name)->default_value;
    }
    if (raw.is_object()) {
        for (std::string_view name : per_pet_keys()) {
            const auto found = raw.find(std::string(name));
            if (found == raw.end()) {
                continue;
            }
            if (found->is_null() && !find_config_key(name)->accepts_null) {
                continue;
            }
            snapshot[std::string(name)] = *found;
        }
    }
    apply_per_pet_migrations(snapshot, raw);
    apply_per_pet_rules(snapshot, SettingsCleaning{});
    return snapshot;
}

}  // namespace pet::config
