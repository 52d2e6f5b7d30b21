// HTML character references in page text: numeric ones and the named ones
// that result pages and articles use.
#pragma once

#include <QString>

namespace pet::chat {

// Decodes every "&#NN;", "&#xNN;" and known "&name;"; unknown names stay
// as they are, and a number that names no character gives U+FFFD.
QString decode_html_entities(const QString& text);

}  // namespace pet::chat
