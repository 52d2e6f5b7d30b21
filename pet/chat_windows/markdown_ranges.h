// The ranges of a Markdown text that the pre-pass must not touch (code,
// link targets and labels, addresses) and the one overlap test of many
// spans against many ranges. Every computation is one pass over the text
// or a sort plus one linear walk, since the renderer runs on the GUI
// thread for every update of a streaming reply.
#pragma once

#include <cstddef>
#include <vector>

#include "pet/chat_windows/markdown_shapes.h"

namespace pet::chat_windows {

// Half-open [start, end) in code points.
struct Span {
    std::size_t start = 0;
    std::size_t end = 0;
    friend bool operator==(const Span&, const Span&) = default;
};

// Fenced code blocks, opening line through closing line; a fence never
// closed runs to the end of the text.
std::vector<Span> fenced_code_ranges(TextView text, const std::vector<TextLine>& lines);

// Indented code blocks: they start only after a blank line (or at the
// top), never inside fenced code, and end at their last indented line.
std::vector<Span> indented_code_ranges(TextView text, const std::vector<TextLine>& lines,
                                       const std::vector<Span>& fenced);

// Backtick, no backtick or LF, backtick; left to right without overlap.
std::vector<Span> inline_code_ranges(TextView text);

// Fenced + indented + inline code.
std::vector<Span> code_ranges(TextView text);

struct LinkRanges {
    std::vector<Span> targets;  // "](" … ")", at most LINK_TARGET_MAX_CHARS
    std::vector<Span> labels;   // "[" … "]("
};
inline constexpr std::size_t LINK_TARGET_MAX_CHARS = 2000;
LinkRanges link_ranges(TextView text);

// A bare address: http://, https:// or www. (not after an ASCII letter,
// digit or "."), then characters up to white space, "<", ">", "`", "*" or
// a CJK punctuation mark, with trailing punctuation and unbalanced ")"
// cut off. `span` is the address as kept.
struct BareUrl {
    Span span;
    bool has_scheme = false;
};
std::vector<BareUrl> bare_urls(TextView text);
std::vector<Span> url_ranges(TextView text);

// For spans sorted by start: whether each overlaps any of the ranges
// (touching does not count).
std::vector<bool> overlapping_spans(const std::vector<Span>& spans_by_start,
                                    std::vector<Span> ranges);

}  // namespace pet::chat_windows
