// The island groups: the capsule window's settings, the chosen metric
// segments and the program whose frame rate the island shows.
#include <cmath>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include <QtCore/QString>

#include "pet/base/config_value_rules.h"
#include "pet/base/logging.h"
#include "pet/base/text_chars.h"
#include "pet/config_schema/config_group_defaults.h"
#include "pet/config_schema/config_group_support.h"
#include "pet/config_schema/config_groups.h"
#include "pet/island/island_components.h"

namespace pet::config {

namespace {

using groups::cut_chars;
using groups::trimmed;
using groups::untrimmed_text;

constexpr double MAX_ISLAND_COORDINATE = 100000.0;
constexpr int CUSTOM_TEXT_MAX_CHARS = 80;
constexpr int ICON_MAX_CHARS = 8;
constexpr int ICON_IMAGE_MAX_CHARS = 260;

std::string clean_icon(const Json& value) {
    const std::string icon = trimmed(is_truthy(value) ? value_as_text(value) : std::string());
    if (icon.empty()) {
        return "auto";
    }
    if (icon == "auto") {
        return icon;
    }
    if (icon.rfind("img:", 0) == 0) {
        return cut_chars(icon, ICON_IMAGE_MAX_CHARS);
    }
    return cut_chars(icon, ICON_MAX_CHARS);
}

bool is_integer_value(const Json& value) {
    return value.is_number_integer() || pet::json::is_big_integer(value);
}

// An integer counts as its truth value (older files stored 0/1); anything
// else goes through the switch rule.
bool integer_or_switch(const Json& value, bool default_value) {
    return is_integer_value(value) ? is_truthy(value) : bool_or_default(value, default_value);
}

void clean_choice(Json& group, const char* name, std::string_view default_value,
                  const std::vector<std::string_view>& words) {
    group[name] = choice_or_default(&group[name], default_value, words, ChoiceForm::Trimmed);
}

}  // namespace

Json clean_island_coordinate(const Json& value) {
    // Compared before any conversion, so a huge integer never reaches a
    // double.
    if (value.is_number_integer()) {
        constexpr auto LIMIT = static_cast<std::int64_t>(MAX_ISLAND_COORDINATE);
        const bool fits =
            value.is_number_unsigned()
                ? value.get<std::uint64_t>() <= static_cast<std::uint64_t>(LIMIT)
                : value.get<std::int64_t>() >= -LIMIT && value.get<std::int64_t>() <= LIMIT;
        return fits ? value : Json(nullptr);
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        return std::isfinite(number) && std::fabs(number) <= MAX_ISLAND_COORDINATE ? value
                                                                                   : Json(nullptr);
    }
    return nullptr;  // booleans, big integers, text and everything else
}

Json clean_dynamic_island(const Json& value) {
    Json island = dynamic_island_defaults();
    if (!value.is_object()) {
        return island;
    }
    for (auto& [name, member] : island.items()) {
        if (const Json* stored = groups::member(value, name)) {
            member = *stored;
        }
    }
    for (const char* name : {"enabled", "show_icon", "show_name", "show_info", "show_status"}) {
        island[name] = is_truthy(island[name]);
    }
    clean_choice(island, "info_mode", "time", {"time", "custom", "balance", "balance_tier"});
    island["custom_text"] = untrimmed_text(island["custom_text"], CUSTOM_TEXT_MAX_CHARS);
    clean_choice(island, "style", "dark", {"dark", "glass", "light"});
    island["opacity"] = float_or_default(island["opacity"], 1.0, 0.4, 1.0);
    clean_choice(island, "accent", "blue", {"blue", "pink", "green", "orange", "purple"});
    island["icon"] = clean_icon(island["icon"]);
    clean_choice(island, "click_action", "expand", {"expand", "toggle_pet"});
    for (const char* name : {"hidden_chat", "event_effects", "edge_dock", "collision_enabled"}) {
        island[name] = integer_or_switch(island[name], true);
    }
    clean_choice(island, "dock_edge", "none", {"top", "left", "none", "right", "bottom"});
    island["x"] = clean_island_coordinate(island["x"]);
    island["y"] = clean_island_coordinate(island["y"]);
    // An island showing nothing at all could not be found again.
    if (!island["show_icon"].get<bool>() && !island["show_name"].get<bool>() &&
        !island["show_info"].get<bool>() && !island["show_status"].get<bool>()) {
        island["show_info"] = true;
    }
    return island;
}

Json clean_island_metrics_among(const Json& value, const std::set<std::string>& allowed) {
    Json metrics = Json::array();
    if (!value.is_array()) {
        return metrics;
    }
    std::set<std::string> seen;
    for (const Json& item : value) {
        if (!item.is_string()) {
            continue;
        }
        const std::string& id = item.get_ref<const std::string&>();
        if (allowed.count(id) != 0 && seen.insert(id).second) {
            metrics.push_back(id);
        }
    }
    return metrics;
}

Json clean_island_metrics(const Json& value) {
    if (!value.is_array()) {
        return Json::array();
    }
    std::set<std::string> allowed;
    try {
        allowed = pet::island::allowed_metric_ids();
    } catch (const std::exception&) {
        pet::log::warning("灵动岛组件声明清单不可读，本次只认内置段 id");
        allowed = pet::island::builtin_segment_ids();
    }
    return clean_island_metrics_among(value, allowed);
}

std::string clean_game_fps_process_name(const Json& value) {
    if (!value.is_string()) {
        return {};
    }
    QString name = QString::fromStdString(value.get<std::string>()).trimmed();
    name = name.mid(name.lastIndexOf(u'/') + 1);
    name = name.mid(name.lastIndexOf(u'\\') + 1);
    name = name.trimmed();
    qsizetype start = 0;
    qsizetype end = name.size();
    const auto is_quote = [&](qsizetype i) { return name[i] == u'"' || name[i] == u'\''; };
    while (start < end && is_quote(start)) {
        ++start;
    }
    while (end > start && is_quote(end - 1)) {
        --end;
    }
    name = name.mid(start, end - start);

    // Arguments after the name: a piece that starts with "-" ends it.
    QStringList kept;
    for (const QString& piece : name.split(u' ', Qt::SkipEmptyParts)) {
        if (piece.startsWith(u'-')) {
            break;
        }
        kept.push_back(piece);
    }
    name = kept.join(u' ');

    // Up to the first character that cannot be part of an image name (a
    // ";", "&", "|", a tab or line break ends it).
    static const QString EXTRA_CHARS = QStringLiteral("._-+()[]#@!~ ");
    QString result;
    bool has_letter_or_digit = false;
    for (const char32_t code_point : name.toUcs4()) {
        const bool letter_or_digit = QChar::isLetterOrNumber(code_point);
        if (!letter_or_digit && !(code_point < 0x80 && EXTRA_CHARS.contains(QChar(code_point)))) {
            break;
        }
        result.append(QString::fromUcs4(&code_point, 1));
    }
    result = pet::text::left_chars(result, GAME_FPS_PROCESS_MAX_CHARS).trimmed();
    for (const char32_t code_point : result.toUcs4()) {
        has_letter_or_digit = has_letter_or_digit || QChar::isLetterOrNumber(code_point);
    }
    return has_letter_or_digit ? result.toStdString() : std::string();
}

Json clean_game_fps_process(const Json& value) {
    return clean_game_fps_process_name(value);
}

}  // namespace pet::config
