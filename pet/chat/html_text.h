// A web page as plain text for the model: its title line, then the lines
// of its body without navigation, forms and scripts.
#pragma once

#include <QString>

namespace pet::chat {

QString html_to_text(const QString& page);

}  // namespace pet::chat
