#include "pet/base/text_chars.h"

#include "pet/base/json_dialect_utf8.h"

namespace pet::text {

namespace {

// Index just past the code point that starts at `index`.
qsizetype next_char(const QString& text, qsizetype index) {
    if (text.at(index).isHighSurrogate() && index + 1 < text.size() &&
        text.at(index + 1).isLowSurrogate()) {
        return index + 2;
    }
    return index + 1;
}

// The code point of the well-formed sequence of `length` bytes at `i`.
char32_t decode_at(std::string_view text, std::size_t i, std::size_t length) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    if (length == 1) {
        return byte(0);
    }
    char32_t cp = byte(0) & (0xFF >> (length + 1));
    for (std::size_t k = 1; k < length; ++k) {
        cp = (cp << 6) | (byte(k) & 0x3F);
    }
    return cp;
}

bool is_space(char32_t cp) {
    return QChar::isSpace(cp);
}

}  // namespace

std::string trimmed(std::string_view text) {
    using json::utf8::utf8_sequence_length;
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t length = utf8_sequence_length(text, begin);
        if (length == 0 || !is_space(decode_at(text, begin, length))) {
            break;
        }
        begin += length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // The lead byte of the last sequence lies at most three bytes back.
        std::size_t lead = end - 1;
        while (lead > begin && end - lead < 4 &&
               (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80) {
            --lead;
        }
        const std::size_t length = utf8_sequence_length(text, lead);
        if (length != end - lead || !is_space(decode_at(text, lead, length))) {
            break;
        }
        end = lead;
    }
    return std::string(text.substr(begin, end - begin));
}

qsizetype char_count(const QString& text) {
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); i = next_char(text, i)) {
        ++count;
    }
    return count;
}

QString left_chars(const QString& text, qsizetype count) {
    qsizetype index = 0;
    for (qsizetype taken = 0; taken < count && index < text.size(); ++taken) {
        index = next_char(text, index);
    }
    return text.left(index);
}

}  // namespace pet::text
