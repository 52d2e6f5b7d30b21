// The checks that the island's segment contract applies to a declared
// segment's static fields (id, value sample, label, unit and card texts,
// alert thresholds). The manifest reader applies them to every component
// manifest, so that a component is admitted by the same rules as a
// segment registered in code.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "pet/base/json_dialect.h"

namespace pet::island {

inline constexpr int SEGMENT_ID_MAX_CHARS = 32;
inline constexpr int SEGMENT_LABEL_MAX_CHARS = 6;

// The fields as the manifest gives them (nullptr: absent).
struct SegmentFieldInput {
    const pet::json::Json* id = nullptr;
    const pet::json::Json* max_text = nullptr;
    const pet::json::Json* label = nullptr;
    const pet::json::Json* unit = nullptr;
    const pet::json::Json* unit_full = nullptr;
    const pet::json::Json* source = nullptr;
    const pet::json::Json* detail = nullptr;
    const pet::json::Json* thresholds = nullptr;
};

struct SegmentFields {
    std::string id;
    std::string max_text;
    std::string label;
    std::string unit;
    std::string unit_full;
    std::string source;
    std::string detail;
    std::optional<std::pair<double, double>> thresholds;
};

// The cleaned fields, or the contract's message for the first violation.
// A label longer than 6 characters is cut with a warning, never refused.
std::variant<SegmentFields, std::string> check_segment_fields(const SegmentFieldInput& input);

// The segment-id rule alone: the message for a bad id, or nothing.
std::optional<std::string> segment_id_error(const pet::json::Json& id);

// Text between single quotes with line breaks shown as escapes.
std::string single_quoted(const std::string& text);

// The name of a JSON value's kind ("object", "array", "string", "number",
// "boolean", "null").
std::string json_type_name(const pet::json::Json& value);

}  // namespace pet::island
