// Character-level helpers of the bubble's text pipeline. A character is a
// code point: a surrogate pair is never split.
#pragma once

#include <QString>
#include <QStringList>

namespace pet::bubble {

// One string per code point, in order.
QStringList split_chars(const QString& text);
bool has_word_joiner(const QString& text);
QString without_word_joiners(const QString& text);
// Characters not counting word joiners.
int budget_length(const QString& text);
bool is_line_start_forbidden_char(const QString& one_char);

}  // namespace pet::bubble
