// The numbers of the bubble's text pipeline: column, fonts, dwell times and
// the characters that must not begin a line.
#pragma once

#include <array>

namespace pet::bubble {

inline constexpr int BUBBLE_TEXT_COLUMN = 248;
inline constexpr int BUBBLE_TEXT_COLUMN_MAX = 360;
inline constexpr int BUBBLE_TEXT_COLUMN_GROWTH_CHARS = 60;
inline constexpr int BUBBLE_TEXT_COLUMN_GROWTH_SPAN = 100;
inline constexpr int BUBBLE_TEXT_SLACK = 4;
inline constexpr double BUBBLE_TEXT_SCALE_MIN = 0.5;
inline constexpr double BUBBLE_TEXT_SCALE_MAX = 3.0;
inline constexpr int BUBBLE_BODY_FONT_PX = 13;
inline constexpr int BUBBLE_SUBTITLE_FONT_PX = 10;
inline constexpr int BUBBLE_TITLE_FONT_PX = 11;
inline constexpr int PAGE_DWELL_BASE_MS = 1200;
inline constexpr int PAGE_DWELL_PER_CHAR_MS = 60;
inline constexpr int PAGE_DWELL_MIN_MS = 2500;
inline constexpr int PAGE_DWELL_MAX_MS = 8000;
inline constexpr int PAGE_RETURN_PAUSE_MS = 800;
inline constexpr int PAGE_FADE_OUT_MS = 110;
inline constexpr int PAGE_FADE_IN_MS = 150;
// Texts up to this budget length get the short line budget.
inline constexpr int BUBBLE_SHORT_TEXT_CHARS = 40;
inline constexpr int BUBBLE_SHORT_MAX_LINES = 3;
inline constexpr int BUBBLE_LONG_MAX_LINES = 6;

// Glue between characters that must stay on one line; it has no width.
inline constexpr char16_t WORD_JOINER = u'\u2060';

inline constexpr std::array<char32_t, 26> LINE_START_FORBIDDEN = {
    U'\uFF0C', U'\u3002', U'\u3001', U'\uFF1B', U'\uFF1A', U'\uFF1F', U'\uFF01',
    U'\u2026', U'\u00B7', U'\uFF5E', U'\uFF09', U'\u3011', U'\u300B', U'\u300D',
    U'\u300F', U'\u201D', U'\u2019', U',',      U'.',      U';',      U':',
    U'!',      U'?',      U')',      U']',      U'}'};

}  // namespace pet::bubble
