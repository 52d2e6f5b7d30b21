// Small text and object helpers shared by the group cleaners.
#pragma once

#include <string>
#include <string_view>

#include "pet/base/json_dialect.h"
#include "pet/base/text_chars.h"

namespace pet::config::groups {

using pet::json::Json;

using pet::json::member;

using pet::text::trimmed;

// The first `max_chars` characters (code points).
std::string cut_chars(const std::string& text, int max_chars);

// "text ≤ n": the value converted to text, trimmed, cut to n characters.
std::string text_rule(const Json& value, int max_chars);

// The value converted to text and cut to n characters, not trimmed
// (false-like values give "").
std::string untrimmed_text(const Json& value, int max_chars);

// True when the text is empty or only blanks.
bool is_blank(const std::string& text);

// The defaults with every stored member copied over: the defaults' members
// first, in their order, then further stored members in stored order. A
// stored value that is not an object gives the defaults.
Json merge_over_defaults(Json defaults, const Json& stored);

}  // namespace pet::config::groups
