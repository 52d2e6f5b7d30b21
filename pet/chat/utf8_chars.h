// Character counts and cuts of UTF-8 text in code points, for the chat
// limits that must not turn 30000 characters into 90000 bytes or split one.
#pragma once

#include <string>
#include <string_view>

namespace pet::chat {

// Code points of UTF-8 text (lead bytes counted).
long long utf8_char_count(std::string_view text);
// The first `count` code points.
std::string utf8_first_chars(std::string_view text, long long count);
// The last `count` code points.
std::string utf8_last_chars(std::string_view text, long long count);

}  // namespace pet::chat
