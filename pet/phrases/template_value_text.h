// The text forms of a template value: the plain text a placeholder shows
// and the representation of the `r` and `a` conversions. Both are bounded:
// a value is caller data (an upstream record may nest deeply or hold long
// texts), and a phrase only ever shows a bubble's worth of it.
#pragma once

#include <cstddef>
#include <string>

#include "pet/base/json_dialect.h"

namespace pet::phrases {

using pet::json::Json;

// A representation longer than this is cut and ends in "…"; containers
// nested deeper than REPR_MAX_DEPTH show as "[…]" or "{…}".
inline constexpr std::size_t REPR_MAX_BYTES = 2048;
inline constexpr int REPR_MAX_DEPTH = 16;

// The representation: 'text' quoted with escapes, numbers as written,
// True, False, None, [1, 'a'] and {'k': 'v'}. With `ascii_only` every
// non-ASCII character is escaped (\xe9, \u4f60, \U0001f600).
std::string value_repr(const Json& value, bool ascii_only);

// The plain text: a text as it is, numbers in plain form, true and false,
// null as the empty text; lists and maps in their representation.
std::string value_plain_text(const Json& value);

}  // namespace pet::phrases
