// The post-pass over the HTML that Qt 6.4's QTextDocument::toHtml writes.
// Each rewrite applies to one exact form of that export; any other form
// (another Qt build's) passes through unchanged.
#pragma once

#include <QtCore/QString>

namespace pet::chat_windows {

inline constexpr char MONOSPACE_STYLE[] =
    "font-family:'Consolas','Courier New',monospace; background-color:rgba(127,127,127,0.16);";
inline constexpr char CODE_OPEN_TAG[] =
    "<code style=\"font-family:'Consolas','Courier New',monospace; "
    "background-color:rgba(127,127,127,0.16);\">";

// The body's own font settings go (the label's style sheet font applies),
// code gets the monospace style, level-1 and level-2 headings shrink one
// size, links take `link_color`. Only style attributes are rewritten: the
// text of a reply (CSS shown in a code block, say) stays as written.
QString rewrite_qt_html(const QString& html, const QString& link_color);

}  // namespace pet::chat_windows
