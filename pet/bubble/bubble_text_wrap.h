// Wrapping a normalised bubble text into lines of a pixel width, with the
// line-start rules for closing marks and the joined runs that word joiners
// glue together; eliding the lines to a budget with "…".
#pragma once

#include <QString>
#include <QStringList>

#include "pet/bubble/bubble_text_metrics.h"

namespace pet::bubble {

// Lines of an already normalised value. A value with a word joiner goes
// through the joined wrapper, any other through the plain one.
QStringList wrap_bubble_lines(const BubbleTextMetrics& metrics, const QString& value, int width,
                              bool keep_breaks);

// At most max_lines lines; the last kept line takes the rest of the text
// and is cut with "…", never inside a joined run that fits a line.
QString elide_bubble_text(const BubbleTextMetrics& metrics, const QString& text, int width,
                          int max_lines = 3, bool keep_breaks = false);

}  // namespace pet::bubble
