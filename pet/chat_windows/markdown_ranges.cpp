#include "pet/chat_windows/markdown_ranges.h"

#include <algorithm>
#include <optional>

namespace pet::chat_windows {
namespace {

// Ranges sorted by start and merged where they overlap or touch, asked
// about spans whose starts never decrease: one pointer serves every
// question.
class OverlapWalk {
  public:
    explicit OverlapWalk(std::vector<Span> ranges) {
        std::sort(ranges.begin(), ranges.end(),
                  [](const Span& a, const Span& b) { return a.start < b.start; });
        for (const Span& range : ranges) {
            if (!merged_.empty() && range.start <= merged_.back().end) {
                merged_.back().end = std::max(merged_.back().end, range.end);
            } else {
                merged_.push_back(range);
            }
        }
    }

    bool overlaps(const Span& span) {
        while (next_ < merged_.size() && merged_[next_].end <= span.start) {
            ++next_;
        }
        return next_ < merged_.size() && merged_[next_].start < span.end;
    }

  private:
    std::vector<Span> merged_;
    std::size_t next_ = 0;
};

TextView line_text(TextView text, const TextLine& line) {
    return text.substr(line.start, line.content_end - line.start);
}

bool is_ascii_alnum(char32_t c) {
    return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
}

// ASCII letters of `word` (lower case) in any case at `at`.
bool starts_with_ci(TextView text, std::size_t at, std::u32string_view word) {
    if (text.size() - at < word.size()) {
        return false;
    }
    for (std::size_t k = 0; k < word.size(); ++k) {
        char32_t c = text[at + k];
        if (c >= U'A' && c <= U'Z') {
            c += U'a' - U'A';
        }
        if (c != word[k]) {
            return false;
        }
    }
    return true;
}

bool ends_url(char32_t c) {
    static constexpr std::u32string_view MARKS =
        U"<>`*"
        U"\uFF0C\u3002\u3001\uFF1B\uFF1A\uFF01\uFF1F"
        U"\uFF08\uFF09\u3010\u3011\u300A\u300B\u3008\u3009\u300C\u300D\u300E\u300F"
        U"\u201C\u201D\u2018\u2019\u2026\u2014\uFF5E\u00B7";
    return is_space(c) || MARKS.find(c) != std::u32string_view::npos;
}

bool is_url_trailing(char32_t c) {
    static constexpr std::u32string_view TRAILING = U".,;:!?\"'`*_]}>~\u300B\u300D\u3011";
    return TRAILING.find(c) != std::u32string_view::npos;
}

// The length of the address prefix at `at`, 0 when none starts there.
std::size_t url_prefix(TextView text, std::size_t at) {
    if (starts_with_ci(text, at, U"http://")) {
        return 7;
    }
    if (starts_with_ci(text, at, U"https://")) {
        return 8;
    }
    if (starts_with_ci(text, at, U"www.") &&
        (at == 0 || !(is_ascii_alnum(text[at - 1]) || text[at - 1] == U'.'))) {
        return 4;
    }
    return 0;
}

// Trailing punctuation goes, and a ")" only while the address holds more
// ")" than "(", so a path such as …/x_(y) keeps its parentheses. The
// counts are taken once.
std::size_t cut_url_end(TextView text, std::size_t start, std::size_t end) {
    const TextView url = text.substr(start, end - start);
    const auto opens = std::count(url.begin(), url.end(), U'(');
    auto closes = std::count(url.begin(), url.end(), U')');
    while (end > start) {
        const char32_t last = text[end - 1];
        if (is_url_trailing(last)) {
            --end;
        } else if (last == U')' && closes > opens) {
            --end;
            --closes;
        } else {
            break;
        }
    }
    return end;
}

}  // namespace

std::vector<Span> fenced_code_ranges(TextView text, const std::vector<TextLine>& lines) {
    std::vector<Span> ranges;
    std::optional<Fence> open;
    std::size_t open_start = 0;
    for (const TextLine& line : lines) {
        const TextView content = line_text(text, line);
        if (!open) {
            open = fence_line(content);
            open_start = line.start;
        } else if (closes_fence(content, *open)) {
            ranges.push_back({open_start, line.end});
            open.reset();
        }
    }
    if (open) {
        ranges.push_back({open_start, text.size()});
    }
    return ranges;
}

std::vector<Span> indented_code_ranges(TextView text, const std::vector<TextLine>& lines,
                                       const std::vector<Span>& fenced) {
    std::vector<Span> ranges;
    OverlapWalk in_fence(fenced);
    std::size_t i = 0;
    while (i < lines.size()) {
        const TextLine& first = lines[i];
        const bool starts_block = is_indented(line_text(text, first)) &&
                                  (i == 0 || is_blank(line_text(text, lines[i - 1]))) &&
                                  !in_fence.overlaps({first.start, first.end});
        if (!starts_block) {
            ++i;
            continue;
        }
        std::size_t last = i;
        std::size_t next = i + 1;
        for (; next < lines.size(); ++next) {
            const TextView content = line_text(text, lines[next]);
            if (is_indented(content)) {
                last = next;
            } else if (!is_blank(content)) {
                break;
            }
        }
        const Span block{first.start, lines[last].end};
        if (!in_fence.overlaps(block)) {
            ranges.push_back(block);
        }
        i = next;
    }
    return ranges;
}

std::vector<Span> inline_code_ranges(TextView text) {
    std::vector<Span> ranges;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != U'`') {
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        while (j < text.size() && text[j] != U'`' && text[j] != U'\n') {
            ++j;
        }
        if (j < text.size() && text[j] == U'`') {
            ranges.push_back({i, j + 1});
            i = j + 1;
        } else {
            // No backtick before the LF or the end: none between can open
            // a span either.
            i = std::max(j, i + 1);
        }
    }
    return ranges;
}

std::vector<Span> code_ranges(TextView text) {
    const std::vector<TextLine> lines = split_lines(text);
    std::vector<Span> ranges = fenced_code_ranges(text, lines);
    const std::vector<Span> indented = indented_code_ranges(text, lines, ranges);
    const std::vector<Span> inline_code = inline_code_ranges(text);
    ranges.insert(ranges.end(), indented.begin(), indented.end());
    ranges.insert(ranges.end(), inline_code.begin(), inline_code.end());
    return ranges;
}

LinkRanges link_ranges(TextView text) {
    LinkRanges found;
    std::vector<std::size_t> brackets;
    std::vector<std::size_t> parens;
    for (std::size_t i = 0; i < text.size(); ++i) {
        switch (text[i]) {
            case U'[':
                brackets.push_back(i);
                break;
            case U']':
                if (!brackets.empty()) {
                    const std::size_t open = brackets.back();
                    brackets.pop_back();
                    if (i + 1 < text.size() && text[i + 1] == U'(') {
                        found.labels.push_back({open, i + 2});
                    }
                }
                break;
            case U'(':
                parens.push_back(i);
                break;
            case U')':
                if (!parens.empty()) {
                    const std::size_t open = parens.back();
                    parens.pop_back();
                    if (open > 0 && text[open - 1] == U']' &&
                        i + 1 - (open - 1) <= LINK_TARGET_MAX_CHARS) {
                        found.targets.push_back({open - 1, i + 1});
                    }
                }
                break;
            case U'\n':
                parens.clear();
                break;
            default:
                break;
        }
    }
    const auto by_start = [](const Span& a, const Span& b) { return a.start < b.start; };
    std::sort(found.labels.begin(), found.labels.end(), by_start);
    std::sort(found.targets.begin(), found.targets.end(), by_start);
    return found;
}

std::vector<BareUrl> bare_urls(TextView text) {
    std::vector<BareUrl> urls;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t prefix = url_prefix(text, i);
        if (prefix == 0) {
            ++i;
            continue;
        }
        std::size_t end = i + prefix;
        while (end < text.size() && !ends_url(text[end])) {
            ++end;
        }
        if (end == i + prefix) {
            ++i;
            continue;
        }
        urls.push_back({{i, cut_url_end(text, i, end)}, prefix != 4});
        i = end;
    }
    return urls;
}

std::vector<Span> url_ranges(TextView text) {
    std::vector<Span> ranges;
    for (const BareUrl& url : bare_urls(text)) {
        ranges.push_back(url.span);
    }
    return ranges;
}

std::vector<bool> overlapping_spans(const std::vector<Span>& spans_by_start,
                                    std::vector<Span> ranges) {
    OverlapWalk walk(std::move(ranges));
    std::vector<bool> blocked;
    blocked.reserve(spans_by_start.size());
    for (const Span& span : spans_by_start) {
        blocked.push_back(walk.overlaps(span));
    }
    return blocked;
}

}  // namespace pet::chat_windows
