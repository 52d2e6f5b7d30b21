// Splitting a bubble text into pages of whole lines, the label that holds
// every line, and how long each page stays.
#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

#include <vector>

#include "pet/bubble/bubble_text_metrics.h"

namespace pet::bubble {

// Pages of at most max_lines lines; nothing is dropped. A last page of one
// or two lines borrows one line from a fuller page before it.
QStringList paginate_bubble_text(const BubbleTextMetrics& metrics, const QString& text, int width,
                                 int max_lines = 3, bool keep_breaks = false);
// Measured with the wrapper's own advances, so no line is clipped and
// flipping pages never changes the size.
QSize bubble_label_size(const BubbleTextMetrics& metrics, const QStringList& pages,
                        int column = 248, int slack = 4, int min_width = 96, int min_height = 20);
int page_dwell_ms(const QString& page);
// The last of two or more pages holds the pause after it.
std::vector<int> page_dwells_ms(const QStringList& pages);
// "○ ● ○": empty for a single page.
QString page_dots(int index, int total);

}  // namespace pet::bubble
