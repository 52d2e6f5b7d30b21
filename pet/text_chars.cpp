#include "pet/text_chars.h"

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

}  // namespace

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
