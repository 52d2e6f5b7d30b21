#include "pet/chat/utf8_chars.h"

#include <algorithm>

namespace pet::chat {

namespace {

bool continuation_byte(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0U) == 0x80U;
}

}  // namespace

long long utf8_char_count(std::string_view text) {
    return static_cast<long long>(std::count_if(
        text.begin(), text.end(), [](char byte) { return !continuation_byte(byte); }));
}

std::string utf8_first_chars(std::string_view text, long long count) {
    std::size_t end = 0;
    long long taken = 0;
    while (end < text.size()) {
        if (!continuation_byte(text[end])) {
            if (taken == count) {
                break;
            }
            ++taken;
        }
        ++end;
    }
    return std::string(text.substr(0, end));
}

std::string utf8_last_chars(std::string_view text, long long count) {
    std::size_t start = text.size();
    long long taken = 0;
    while (start > 0 && taken < count) {
        --start;
        if (!continuation_byte(text[start])) {
            ++taken;
        }
    }
    return std::string(text.substr(start));
}

}  // namespace pet::chat
