// From chat-flavoured Markdown to the compact plain text a bubble shows, and
// the sizes that follow from a text's length: line budget, column, fonts.
#pragma once

#include <QString>

namespace pet::bubble {

// Fences, heading markers, list bullets and emphasis marks removed; white
// space folded (line breaks kept as such in keep-breaks mode).
QString normalize_bubble_text(const QString& text, bool keep_breaks = false);
// 3 lines for a short text, 6 for a long one.
int bubble_max_lines(const QString& text, bool keep_breaks = false);

// NaN gives 1.0; anything else is clamped into 0.5..3.0.
double clamp_bubble_text_scale(double factor);
int scale_bubble_font_px(int base_px, double factor = 1.0);
// The text column grows with the text's length, never with its font, so
// paging, sizing and painting of one text all see the same column.
int bubble_column_for_text(const QString& text, double factor = 1.0);
int bubble_wrap_width(int column = 248, int slack = 4);

// Round to the nearest integer, halves to the even neighbour.
int round_even(double value);
// Whole part of x + 0.5, for positive values.
int round_half_up(double value);

}  // namespace pet::bubble
