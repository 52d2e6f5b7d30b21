#include "pet/base/json_text.h"

#include <cmath>

namespace pet {

std::string double_text(double value) {
    // The printed form spells the non-finite values the way messages show
    // them; finite ones read as the state files write them.
    if (std::isnan(value)) {
        return "nan";
    }
    if (std::isinf(value)) {
        return value > 0 ? "inf" : "-inf";
    }
    return json::format_float(value);
}

std::string printed_text(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\'':
                out += "\\'";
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
                out += c;
        }
    }
    return out + "'";
}

std::string json_as_text(const json::Json& value) {
    switch (value.type()) {
        case json::Json::value_t::null:
        case json::Json::value_t::discarded:
            return {};
        case json::Json::value_t::string:
            return value.get<std::string>();
        case json::Json::value_t::boolean:
            return value.get<bool>() ? "true" : "false";
        case json::Json::value_t::number_float:
            return double_text(value.get<double>());
        case json::Json::value_t::binary:
            return json::big_integer_text(value);  // "" for a binary that is no number
        default:
            // Integers, lists and objects, in the state files' single-line
            // form: NaN and big integers inside keep their dialect spelling.
            return json::dump_compact_text(value);
    }
}

std::string printed(const json::Json& value) {
    if (value.is_string()) {
        return printed_text(value.get<std::string>());
    }
    if (value.is_null()) {
        return "None";
    }
    if (value.is_boolean()) {
        return value.get<bool>() ? "True" : "False";
    }
    if (value.is_number_float()) {
        return double_text(value.get<double>());
    }
    if (json::is_big_integer(value)) {
        return json::big_integer_text(value);
    }
    if (value.is_array()) {
        std::string out = "[";
        for (std::size_t i = 0; i < value.size(); ++i) {
            out += (i ? ", " : "") + printed(value[i]);
        }
        return out + "]";
    }
    if (value.is_object()) {
        std::string out = "{";
        bool first = true;
        for (const auto& [key, member] : value.items()) {
            out += (first ? "" : ", ") + printed_text(key) + ": " + printed(member);
            first = false;
        }
        return out + "}";
    }
    return value.dump();
}

}  // namespace pet
