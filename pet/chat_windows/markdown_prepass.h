// The text steps of the Markdown pre-pass that need no token bookkeeping.
#pragma once

#include "pet/chat_windows/markdown_shapes.h"

namespace pet::chat_windows {

// CR LF and lone CR become LF. The line-break step keeps a CR as part of
// its line, so a CR LF reply would get its two spaces after the CR, which
// Qt's parser reads as a blank line: lines would part as paragraphs and a
// table's header would be cut from its delimiter row.
Text with_lf_line_ends(TextView text);

// Every bare address outside code, link labels and link targets, and not
// already between "<" and ">", becomes an explicit autolink; a "www."
// address gets "https://" in its target and so also in its shown text.
Text autolink_bare_urls(TextView text);

// The line-break step of the pre-pass (see preserve_line_breaks).
Text hard_line_breaks(TextView text);

}  // namespace pet::chat_windows
