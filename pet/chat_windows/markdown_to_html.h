// The one renderer of the AI's replies on every chat surface: Markdown to
// the HTML subset a rich-text QLabel shows. Parsing is Qt's own; around it
// a pre-pass on the Markdown (bare addresses become links, roleplay action
// passages in parentheses are kept out of the parser, single line breaks
// stay line breaks, a table may follow a line of text) and a post-pass on
// Qt's HTML (the label's own font, tinted monospace code, smaller top
// headings, the chat's link colour, the action passages in grey italics).
// The stored reply is never changed: rendering works on a copy.
#pragma once

#include <QtCore/QString>

namespace pet::chat_windows {

inline constexpr char DEFAULT_LINK_COLOR[] = "#3994ff";

// A complete rich-text document for any text; pure and cheap enough to
// call for every streaming update. Qt must have a QGuiApplication.
QString markdown_to_html(const QString& text,
                         const QString& link_color = QLatin1String(DEFAULT_LINK_COLOR));

// The line-break step of the pre-pass on its own: two spaces end every
// non-blank line that a non-blank line of prose follows, outside fenced
// code, and a table right under a line of text gets an empty line before
// it (Qt's parser lets no table interrupt a paragraph).
QString preserve_line_breaks(const QString& text);

}  // namespace pet::chat_windows
