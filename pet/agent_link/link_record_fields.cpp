#include "pet/agent_link/link_record_fields.h"

#include "pet/base/json_text.h"
#include "pet/base/text_chars.h"

#include <exception>

namespace pet::agent_link {

QString field_text(const json::Json& record, std::string_view name) {
    const json::Json* value = json::member(record, name);
    if (value == nullptr || !(value->is_string() || json::is_any_number(*value))) {
        return {};
    }
    return QString::fromStdString(json_as_text(*value));
}

QString first_field_text(const json::Json& record, std::initializer_list<std::string_view> names) {
    for (std::string_view name : names) {
        QString text = field_text(record, name);
        if (!text.isEmpty()) {
            return text;
        }
    }
    return {};
}

std::string record_excerpt(const json::Json& record, int limit) {
    std::string compact;
    try {
        compact = json::dump_compact(record);
    } catch (const std::exception&) {
        compact = "<unprintable>";
    }
    return text::left_chars(QString::fromStdString(compact), limit).toStdString();
}

}  // namespace pet::agent_link
