#include "pet/island/segment_fields.h"

#include <cmath>

#include <QtCore/QString>

#include "pet/base/config_value_rules.h"
#include "pet/base/logging.h"
#include "pet/base/text_chars.h"
#include "pet/island/island_components.h"

namespace pet::island {

namespace {

using pet::json::Json;

bool is_single_line(const std::string& text) {
    return text.find_first_of("\n\r") == std::string::npos;
}

std::string single_line_error(const char* field, const std::string& text) {
    return std::string("段契约：") + field + " 必须单行（禁止 \\n / \\r）：" + single_quoted(text);
}

// Text fields: null and absent are the empty text, other values their text
// form.
std::string field_text(const Json* value) {
    return value == nullptr ? std::string() : pet::config::value_as_text(*value);
}

std::string single_quoted_value(const Json& value) {
    return value.is_string() ? single_quoted(value.get<std::string>())
                             : pet::json::dump_compact(value);
}

std::optional<double> real_number(const Json& value) {
    if (value.is_boolean()) {
        return std::nullopt;
    }
    return pet::config::number_from_value(value);
}

}  // namespace

std::string single_quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            out += c;
        }
    }
    return out + "'";
}

std::string json_type_name(const Json& value) {
    switch (value.type()) {
        case Json::value_t::object:
            return "object";
        case Json::value_t::array:
            return "array";
        case Json::value_t::string:
            return "string";
        case Json::value_t::boolean:
            return "boolean";
        case Json::value_t::null:
            return "null";
        default:
            return "number";
    }
}

std::optional<std::string> segment_id_error(const Json& id_value) {
    if (!id_value.is_string()) {
        return "段 id 必须是 str，收到 " + json_type_name(id_value);
    }
    const std::string& id = id_value.get_ref<const std::string&>();
    if (!is_single_line(id)) {
        return single_line_error("id", id);
    }
    if (id.empty()) {
        return std::string("段 id 不能为空（它是折叠、+N chip 与卡片行的索引键）");
    }
    const QString text = QString::fromStdString(id);
    for (const char32_t code_point : text.toUcs4()) {
        if (QChar::isSpace(code_point)) {
            return "段 id 不能含空白：" + single_quoted(id) +
                   "（id 是索引键，含空白只会招来复制粘贴故障）";
        }
    }
    if (pet::text::char_count(text) > SEGMENT_ID_MAX_CHARS) {
        return "段 id 超过 " + std::to_string(SEGMENT_ID_MAX_CHARS) + " 字符：" +
               pet::text::left_chars(text, SEGMENT_ID_MAX_CHARS).toStdString() + "…";
    }
    for (std::string_view builtin : BUILTIN_SEGMENT_IDS) {
        if (id == builtin) {
            return "段 id " + single_quoted(id) + " 是内置段保留字（第三方段不得占用）";
        }
    }
    return std::nullopt;
}

std::variant<SegmentFields, std::string> check_segment_fields(const SegmentFieldInput& input) {
    static const Json absent;
    if (auto error = segment_id_error(input.id ? *input.id : absent)) {
        return *error;
    }
    SegmentFields fields;
    fields.id = input.id->get<std::string>();

    const std::string max_text =
        input.max_text && pet::config::is_truthy(*input.max_text) ? field_text(input.max_text) : "";
    if (QString::fromStdString(max_text).trimmed().isEmpty()) {
        return "段 " + single_quoted(fields.id) +
               " 缺少 max_text（最坏宽度样本）：没有它就没有盒宽契约，岛宽会跟着读数跳";
    }
    if (!is_single_line(max_text)) {
        return single_line_error("max_text", max_text);
    }
    fields.max_text = max_text;

    const std::string label = field_text(input.label);
    if (!is_single_line(label)) {
        return single_line_error("label", label);
    }
    const QString label_text = QString::fromStdString(label);
    if (pet::text::char_count(label_text) > SEGMENT_LABEL_MAX_CHARS) {
        pet::log::warning("段 " + fields.id + " 的 label " + single_quoted(label) + " 超过 " +
                          std::to_string(SEGMENT_LABEL_MAX_CHARS) +
                          " 字符，已截断（超长标签会挤掉字段盒）");
        fields.label = pet::text::left_chars(label_text, SEGMENT_LABEL_MAX_CHARS).toStdString();
    } else {
        fields.label = label;
    }

    const std::pair<const char*, std::pair<const Json*, std::string*>> texts[] = {
        {"unit", {input.unit, &fields.unit}},
        {"unit_full", {input.unit_full, &fields.unit_full}},
        {"source", {input.source, &fields.source}},
        {"detail", {input.detail, &fields.detail}},
    };
    for (const auto& [name, slot] : texts) {
        const std::string text = field_text(slot.first);
        if (!is_single_line(text)) {
            return single_line_error(name, text);
        }
        *slot.second = text;
    }

    if (input.thresholds != nullptr && !input.thresholds->is_null()) {
        const Json& pair = *input.thresholds;
        std::optional<double> warn;
        std::optional<double> crit;
        if (pair.is_array() && pair.size() == 2) {
            warn = real_number(pair[0]);
            crit = real_number(pair[1]);
        }
        if (!warn || !crit) {
            return "段 " + single_quoted(fields.id) +
                   " 的 thresholds 必须是 (warn, crit) 两个数：" + single_quoted_value(pair);
        }
        if (!std::isfinite(*warn) || !std::isfinite(*crit) || !(*warn < *crit)) {
            return "段 " + single_quoted(fields.id) + " 的阈值必须是 warn < crit 的有限数：" +
                   single_quoted_value(pair);
        }
        fields.thresholds = std::make_pair(*warn, *crit);
    }
    return fields;
}

}  // namespace pet::island
