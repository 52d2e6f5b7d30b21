// Cutting a text at its source, before it ever reaches a bubble: callers
// pick their own limit and suffix; nothing is measured or wrapped here.
#pragma once

#include <QtCore/QString>

namespace pet::bubble {

// The text unchanged when limit <= 0 or it has at most `limit` characters
// (code points, joiners included); otherwise its first `limit` characters
// followed by the suffix.
QString truncate_bubble_text(const QString& text, qsizetype limit,
                             const QString& suffix = QStringLiteral("…"));

}  // namespace pet::bubble
