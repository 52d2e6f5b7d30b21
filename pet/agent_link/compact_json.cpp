#include "pet/agent_link/compact_json.h"

#include "pet/base/config_value_rules.h"
#include "pet/base/json_dialect_utf8.h"

namespace pet::agent_link {

std::string compact_json(const json::Json& value) {
    return json::dump_minified_text(value);
}

std::size_t code_point_count(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = json::utf8::utf8_sequence_length(text, i);
        i += length == 0 ? 1 : length;
        ++count;
    }
    return count;
}

std::string first_code_points(std::string_view text, std::size_t count) {
    std::size_t i = 0;
    for (std::size_t taken = 0; taken < count && i < text.size(); ++taken) {
        const std::size_t length = json::utf8::utf8_sequence_length(text, i);
        i += length == 0 ? 1 : length;
    }
    return std::string(text.substr(0, i));
}

std::string field_text(const json::Json& value) {
    if (!config::is_truthy(value)) {
        return {};
    }
    if (value.is_string()) {
        return value.get<std::string>();
    }
    return compact_json(value);
}

std::string member_text(const json::Json& record, std::string_view key) {
    const json::Json* value = json::member(record, key);
    return value ? field_text(*value) : std::string();
}

}  // namespace pet::agent_link
