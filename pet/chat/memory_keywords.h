// The one tokeniser of the chat memory: what a stored entry is found by and
// what a query looks for. Code points, not bytes; ASCII words (dotted ones
// whole, so a version or a file name stays one token) and CJK pairs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "pet/base/json_dialect.h"

namespace pet::chat {

inline constexpr int MAX_KEYWORDS = 48;
inline constexpr int QUERY_KEYWORD_LIMIT = 64;

// Accepted keywords in first-seen order. Every offered candidate counts
// towards `limit`, accepted or not, and the scan stops there without
// reading the rest of the text (a very long query costs little).
std::vector<std::string> extract_keywords(std::string_view text, int limit = MAX_KEYWORDS);

// A stored keyword list made usable: each item as text, stripped and
// lowercased, empty and repeated items dropped, at most `limit`. Anything
// but a list gives nothing.
std::vector<std::string> clean_keywords(const pet::json::Json& value, int limit = MAX_KEYWORDS);

// An entry's keywords: its stored ones cleaned, else those of its text.
std::vector<std::string> entry_keywords(const pet::json::Json& entry);

}  // namespace pet::chat
