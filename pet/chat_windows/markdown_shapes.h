// The line and character shapes the Markdown pre-pass recognises. Text is
// held as code points, so every offset counts characters as the renderer's
// rules do and no cut can split a surrogate pair.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QtCore/QString>

namespace pet::chat_windows {

using Text = std::u32string;
using TextView = std::u32string_view;

Text to_code_points(const QString& text);
QString from_code_points(TextView text);

// Unicode white space as the pre-pass means it: the C0 separators
// U+001C..U+001F count, as do NEL, NBSP and the Unicode space separators.
bool is_space(char32_t c);
bool is_blank(TextView line);
bool ends_line(char32_t c);

// A line between two line boundaries: [start, content_end) is its text,
// [content_end, end) its terminator.
struct TextLine {
    std::size_t start = 0;
    std::size_t content_end = 0;
    std::size_t end = 0;
};

// Split at every line boundary (LF, CR, CR LF, VT, FF, U+001C..U+001E,
// NEL, U+2028, U+2029); a text ending in a terminator has no empty last
// line.
std::vector<TextLine> split_lines(TextView text);

struct Fence {
    char32_t mark = 0;
    std::size_t run = 0;
    std::size_t rest_start = 0;  // within the line
};

// Up to three white-space characters, then three or more backticks or
// tildes, whatever follows.
std::optional<Fence> fence_line(TextView line);

// A fence line of the open fence's mark, at least as long, with nothing
// but white space after the run.
bool closes_fence(TextView line, const Fence& open);

// Four spaces or a tab at the start.
bool is_indented(TextView line);

// Optional "|", cells of an optional ":", three or more "-" and an
// optional ":" separated by "|", white space around cells and bars,
// an optional closing "|", nothing else.
bool is_table_delimiter_row(TextView line);

}  // namespace pet::chat_windows
