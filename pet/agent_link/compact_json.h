// The compact JSON text that agent records are measured and shown in:
// "," and ":" without blanks, non-ASCII written as itself, members in their
// order. Sizes in bytes and lengths in code points both count this text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "pet/base/json_dialect.h"

namespace pet::agent_link {

std::string compact_json(const json::Json& value);

// Code points of UTF-8 text (an invalid byte counts as one).
std::size_t code_point_count(std::string_view text);

// The first `count` code points of UTF-8 text.
std::string first_code_points(std::string_view text, std::size_t count);

// A value found for a text field: text as it is, an empty, zero or false
// value as the empty text, any other value as its compact JSON text.
std::string field_text(const json::Json& value);

// field_text of a record's member; empty when the record lacks it.
std::string member_text(const json::Json& record, std::string_view key);

}  // namespace pet::agent_link
