#include "pet/config_schema/config_groups.h"

#include <QtCore/QString>

#include "pet/base/config_value_rules.h"
#include "pet/base/text_chars.h"
#include "pet/config_schema/config_group_defaults.h"
#include "pet/config_schema/config_group_support.h"
#include "pet/config_schema/file_interpret_limits.h"

namespace pet::config {

namespace groups {

std::string cut_chars(const std::string& text, int max_chars) {
    return pet::text::left_chars(QString::fromStdString(text), max_chars).toStdString();
}

std::string text_rule(const Json& value, int max_chars) {
    return text_up_to(value, max_chars, NonText::AsText);
}

std::string untrimmed_text(const Json& value, int max_chars) {
    std::string text;
    if (value.is_string()) {
        text = value.get<std::string>();
    } else if (is_truthy(value)) {
        text = value_as_text(value);
    }
    return cut_chars(text, max_chars);
}

bool is_blank(const std::string& text) {
    return trimmed(text).empty();
}

Json merge_over_defaults(Json defaults, const Json& stored) {
    if (stored.is_object()) {
        for (const auto& [name, value] : stored.items()) {
            defaults[name] = value;
        }
    }
    return defaults;
}

}  // namespace groups

Json merge_proactive_screen(const Json& stored) {
    return groups::merge_over_defaults(proactive_screen_defaults(), stored);
}

Json merge_file_interpret(const Json& stored) {
    return groups::merge_over_defaults(file_interpret_defaults(), stored);
}

Json clean_file_interpret(const Json& value) {
    Json group = merge_file_interpret(value);
    group["enabled"] = bool_or_default(group["enabled"], true);
    group["progress_interval_seconds"] =
        float_or_default(group["progress_interval_seconds"], FILE_INTERPRET_INTERVAL_DEFAULT_S,
                         FILE_INTERPRET_INTERVAL_MIN_S, FILE_INTERPRET_INTERVAL_MAX_S);
    return group;
}

}  // namespace pet::config
