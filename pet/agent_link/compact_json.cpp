#include "pet/agent_link/compact_json.h"

#include <cstdio>

#include "pet/base/config_value_rules.h"
#include "pet/base/json_dialect_utf8.h"

namespace pet::agent_link {
namespace {

void append_text(std::string& out, std::string_view text) {
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x80) {
            const std::size_t length = json::utf8::utf8_sequence_length(text, i);
            if (length == 0) {
                json::utf8::append_utf8(out, json::utf8::REPLACEMENT_CHARACTER);
                ++i;
            } else {
                out.append(text, i, length);
                i += length;
            }
            continue;
        }
        switch (byte) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (byte < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
                    out += escaped;
                } else {
                    out += static_cast<char>(byte);
                }
        }
        ++i;
    }
    out += '"';
}

void append_value(std::string& out, const json::Json& value) {
    switch (value.type()) {
        case json::Json::value_t::object: {
            out += '{';
            bool first = true;
            for (const auto& [key, member] : value.items()) {
                if (!first) {
                    out += ',';
                }
                first = false;
                append_text(out, key);
                out += ':';
                append_value(out, member);
            }
            out += '}';
            break;
        }
        case json::Json::value_t::array: {
            out += '[';
            bool first = true;
            for (const auto& element : value) {
                if (!first) {
                    out += ',';
                }
                first = false;
                append_value(out, element);
            }
            out += ']';
            break;
        }
        case json::Json::value_t::string:
            append_text(out, value.get_ref<const std::string&>());
            break;
        case json::Json::value_t::boolean:
            out += value.get<bool>() ? "true" : "false";
            break;
        case json::Json::value_t::number_integer:
            out += std::to_string(value.get<std::int64_t>());
            break;
        case json::Json::value_t::number_unsigned:
            out += std::to_string(value.get<std::uint64_t>());
            break;
        case json::Json::value_t::number_float:
            out += json::format_float(value.get<double>());
            break;
        case json::Json::value_t::binary:
            out += json::is_big_integer(value) ? json::big_integer_text(value) : "null";
            break;
        case json::Json::value_t::null:
        case json::Json::value_t::discarded:
            out += "null";
            break;
    }
}

}  // namespace

std::string compact_json(const json::Json& value) {
    std::string out;
    append_value(out, value);
    return out;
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

}  // namespace pet::agent_link
