// Text helpers. Lengths count user-visible characters: Limits such as "at most 24
// characters" count Unicode code points, so a cut never splits a surrogate
// pair (QString::left counts UTF-16 units and would).
#pragma once

#include <string>
#include <string_view>

#include <QtCore/QString>

namespace pet::text {

// Number of code points in the text.
qsizetype char_count(const QString& text);

// The first `count` code points of the text (all of it when shorter).
QString left_chars(const QString& text, qsizetype count);

// UTF-8 text without its leading and trailing white space (Unicode white
// space, as QString::trimmed sees it). The bytes in between stay as they
// are, invalid sequences included.
std::string trimmed(std::string_view text);

}  // namespace pet::text
