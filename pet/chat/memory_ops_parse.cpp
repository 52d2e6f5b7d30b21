#include "pet/chat/memory_ops_parse.h"

#include <array>

#include <QtCore/QString>

#include "pet/base/json_text.h"
#include "pet/base/text_chars.h"
#include "pet/chat/memory_keywords.h"
#include "pet/chat/utf8_chars.h"

namespace pet::chat {

using pet::json::Json;

namespace {

constexpr std::array<std::string_view, 3> OPS = {"ADD", "UPDATE", "FORGET"};
// "user" is left out on purpose: only the user pins preferences.
constexpr std::array<std::string_view, 3> MODEL_LAYERS = {"fact", "lesson", "topic"};

template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& words, const std::string& word) {
    for (std::string_view w : words) {
        if (w == word) {
            return true;
        }
    }
    return false;
}

std::string member_text(const Json& object, std::string_view name) {
    const Json* value = pet::json::member(object, name);
    return value == nullptr ? std::string() : text::trimmed(json_as_text(*value));
}

std::string upper(const std::string& text) {
    return QString::fromStdString(text).toUpper().toStdString();
}

std::string lower(const std::string& text) {
    return QString::fromStdString(text).toLower().toStdString();
}

Json array_of(std::string_view candidate) {
    try {
        Json value = pet::json::parse(candidate);
        return value.is_array() ? value : Json();
    } catch (const std::exception&) {
        return Json();
    }
}

}  // namespace

Json extracted_array(std::string_view output) {
    const std::string text = utf8_first_chars(text::trimmed(output), EXTRACT_OUTPUT_MAX_CHARS);
    if (text.empty()) {
        return Json();
    }
    Json array = array_of(text);
    if (!array.is_null()) {
        return array;
    }
    const auto first = text.find('[');
    const auto last = text.rfind(']');
    if (first != std::string::npos && last != std::string::npos && first < last) {
        return array_of(std::string_view(text).substr(first, last - first + 1));
    }
    return Json();
}

Json parse_ops(std::string_view output) {
    Json ops = Json::array();
    const Json array = extracted_array(output);
    if (!array.is_array()) {
        return ops;
    }
    for (std::size_t i = 0; i < array.size() && i < EXTRACT_MAX_OPS; ++i) {
        const Json& element = array[i];
        if (!element.is_object()) {
            continue;
        }
        const std::string op = upper(member_text(element, "op"));
        const std::string text =
            utf8_first_chars(member_text(element, "text"), EXTRACT_OP_TEXT_MAX_CHARS);
        if (!one_of(OPS, op) || text.empty()) {
            continue;
        }
        Json operation = {{"op", op}, {"text", text}};
        const std::string layer = lower(member_text(element, "layer"));
        if (one_of(MODEL_LAYERS, layer)) {
            operation["layer"] = layer;
        }
        const Json* keywords = pet::json::member(element, "keywords");
        if (keywords != nullptr) {
            const std::vector<std::string> cleaned = clean_keywords(*keywords);
            if (!cleaned.empty()) {
                operation["keywords"] = cleaned;
            }
        }
        ops.push_back(std::move(operation));
    }
    return ops;
}

}  // namespace pet::chat
