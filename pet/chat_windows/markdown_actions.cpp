#include "pet/chat_windows/markdown_actions.h"

#include <algorithm>
#include <utility>

#include "pet/chat_windows/markdown_html_rewrite.h"

namespace pet::chat_windows {
namespace {

constexpr char32_t INVISIBLE_SEPARATOR = 0x2063;
constexpr char32_t FULL_WIDTH_OPEN = 0xFF08;
constexpr char32_t FULL_WIDTH_CLOSE = 0xFF09;

struct OpenBracket {
    std::size_t at = 0;
    bool has_child = false;
    bool has_grandchild = false;
};

std::vector<Span> bracket_candidates(TextView text) {
    std::vector<Span> candidates;
    std::vector<OpenBracket> ascii;
    std::vector<OpenBracket> full_width;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        if (c == U'(') {
            ascii.push_back({i});
            continue;
        }
        if (c == FULL_WIDTH_OPEN) {
            full_width.push_back({i});
            continue;
        }
        if (c != U')' && c != FULL_WIDTH_CLOSE) {
            continue;
        }
        std::vector<OpenBracket>& stack = c == U')' ? ascii : full_width;
        if (stack.empty()) {
            continue;
        }
        const OpenBracket pair = stack.back();
        stack.pop_back();
        if (i == pair.at + 1) {
            continue;  // empty brackets
        }
        if (!stack.empty()) {
            stack.back().has_child = true;
            stack.back().has_grandchild = stack.back().has_grandchild || pair.has_child;
            if (!pair.has_child) {
                candidates.push_back({pair.at, i + 1});
            }
        } else if (!pair.has_grandchild) {
            candidates.push_back({pair.at, i + 1});
        }
    }
    return candidates;
}

// Candidates (sorted by start) with an end strictly inside an inline code
// span: the endpoints sorted, one pointer through the sorted spans.
std::vector<bool> cut_by_inline_code(const std::vector<Span>& candidates, TextView text) {
    const std::vector<Span> code = inline_code_ranges(text);
    std::vector<bool> cut(candidates.size(), false);
    if (code.empty()) {
        return cut;
    }
    std::vector<std::pair<std::size_t, std::size_t>> ends;  // offset, candidate
    ends.reserve(candidates.size() * 2);
    for (std::size_t k = 0; k < candidates.size(); ++k) {
        ends.emplace_back(candidates[k].start, k);
        ends.emplace_back(candidates[k].end, k);
    }
    std::sort(ends.begin(), ends.end());
    std::size_t next = 0;
    for (const auto& [offset, k] : ends) {
        while (next < code.size() && code[next].end <= offset) {
            ++next;
        }
        if (next < code.size() && code[next].start < offset) {
            cut[k] = true;
        }
    }
    return cut;
}

Text token_prefix(TextView text) {
    static constexpr std::u32string_view BASE = U"\u2063AR";
    // The prefix grows by one separator while the text holds it, so it
    // ends one longer than the longest run of separators after any
    // "\u2063AR" in the text; counted in one pass.
    bool found = false;
    std::size_t longest_run = 0;
    for (std::size_t at = text.find(BASE); at != TextView::npos; at = text.find(BASE, at + 1)) {
        found = true;
        std::size_t run = 0;
        while (at + BASE.size() + run < text.size() &&
               text[at + BASE.size() + run] == INVISIBLE_SEPARATOR) {
            ++run;
        }
        longest_run = std::max(longest_run, run);
    }
    Text prefix(BASE);
    if (found) {
        prefix.append(longest_run + 1, INVISIBLE_SEPARATOR);
    }
    return prefix;
}

Text decimal(std::size_t number) {
    const std::string digits = std::to_string(number);
    return Text(digits.begin(), digits.end());
}

// `code` and **strong** in an escaped passage, left to right, then its
// line breaks.
QString render_passage(const QString& escaped) {
    QString out;
    out.reserve(escaped.size() + 32);
    const QLatin1String code_open(CODE_OPEN_TAG);
    qsizetype i = 0;
    const qsizetype size = escaped.size();
    while (i < size) {
        const QChar c = escaped.at(i);
        if (c == u'`') {
            qsizetype j = i + 1;
            while (j < size && escaped.at(j) != u'`' && escaped.at(j) != u'\n') {
                ++j;
            }
            if (j < size && escaped.at(j) == u'`') {
                out += code_open + escaped.mid(i + 1, j - i - 1) + QLatin1String("</code>");
                i = j + 1;
                continue;
            }
        } else if (c == u'*' && i + 1 < size && escaped.at(i + 1) == u'*') {
            qsizetype j = i + 2;
            while (j < size && escaped.at(j) != u'*' && escaped.at(j) != u'\n') {
                ++j;
            }
            if (j > i + 2 && j + 1 < size && escaped.at(j) == u'*' && escaped.at(j + 1) == u'*') {
                out += QLatin1String("<strong>") + escaped.mid(i + 2, j - i - 2) +
                       QLatin1String("</strong>");
                i = j + 2;
                continue;
            }
        }
        if (c == u'\n') {
            out += QLatin1String("<br />");
        } else {
            out += c;
        }
        ++i;
    }
    return out;
}

QString action_html(TextView passage) {
    QString escaped = from_code_points(passage);
    escaped.replace(u'&', QLatin1String("&amp;"))
        .replace(u'<', QLatin1String("&lt;"))
        .replace(u'>', QLatin1String("&gt;"));
    return QLatin1String("<span style=\"") + QLatin1String(ACTION_STYLE) + QLatin1String("\">") +
           render_passage(escaped) + QLatin1String("</span>");
}

}  // namespace

std::vector<Span> action_spans(TextView text) {
    std::vector<Span> candidates = bracket_candidates(text);
    if (candidates.empty()) {
        return {};
    }
    std::sort(candidates.begin(), candidates.end(), [](const Span& a, const Span& b) {
        return a.start != b.start ? a.start < b.start : a.end > b.end;
    });
    const std::vector<TextLine> lines = split_lines(text);
    std::vector<Span> protected_ranges = fenced_code_ranges(text, lines);
    const std::vector<Span> indented = indented_code_ranges(text, lines, protected_ranges);
    const std::vector<Span> targets = link_ranges(text).targets;
    const std::vector<Span> urls = url_ranges(text);
    protected_ranges.insert(protected_ranges.end(), indented.begin(), indented.end());
    protected_ranges.insert(protected_ranges.end(), targets.begin(), targets.end());
    protected_ranges.insert(protected_ranges.end(), urls.begin(), urls.end());
    const std::vector<bool> blocked = overlapping_spans(candidates, std::move(protected_ranges));
    const std::vector<bool> cut = cut_by_inline_code(candidates, text);

    std::vector<Span> kept;
    std::size_t kept_end = 0;
    for (std::size_t k = 0; k < candidates.size(); ++k) {
        if (blocked[k] || cut[k] || candidates[k].start < kept_end) {
            continue;
        }
        kept.push_back(candidates[k]);
        kept_end = candidates[k].end;
    }
    return kept;
}

ActionTokens tokenize_actions(TextView text) {
    ActionTokens tokens;
    const std::vector<Span> spans = action_spans(text);
    if (spans.empty()) {
        tokens.text = Text(text);
        return tokens;
    }
    tokens.prefix = token_prefix(text);
    tokens.text.reserve(text.size() + spans.size() * (tokens.prefix.size() + 4));
    std::size_t copied = 0;
    for (const Span& span : spans) {
        tokens.text.append(text.substr(copied, span.start - copied));
        tokens.text.append(tokens.prefix);
        tokens.text.append(decimal(tokens.passages.size()));
        tokens.text.push_back(INVISIBLE_SEPARATOR);
        tokens.passages.emplace_back(text.substr(span.start, span.end - span.start));
        copied = span.end;
    }
    tokens.text.append(text.substr(copied));
    return tokens;
}

QString restore_actions(const QString& html, const ActionTokens& tokens) {
    if (tokens.passages.empty()) {
        return html;
    }
    const QString prefix = from_code_points(tokens.prefix);
    const QChar separator(static_cast<char16_t>(INVISIBLE_SEPARATOR));
    QString out;
    out.reserve(html.size() + 64 * static_cast<qsizetype>(tokens.passages.size()));
    qsizetype copied = 0;
    // The separator is rare in an export, and a single-character search is
    // the fast one: find it, then compare the rest of the prefix.
    for (qsizetype at = html.indexOf(separator); at >= 0; at = html.indexOf(separator, at)) {
        if (!QStringView(html).mid(at).startsWith(prefix)) {
            ++at;
            continue;
        }
        qsizetype digits_end = at + prefix.size();
        std::size_t number = 0;
        while (digits_end < html.size() && html.at(digits_end) >= u'0' &&
               html.at(digits_end) <= u'9' && digits_end - (at + prefix.size()) < 9) {
            number = number * 10 + static_cast<std::size_t>(html.at(digits_end).unicode() - u'0');
            ++digits_end;
        }
        if (digits_end == at + prefix.size() || digits_end >= html.size() ||
            html.at(digits_end) != separator || number >= tokens.passages.size()) {
            ++at;
            continue;
        }
        out += QStringView(html).mid(copied, at - copied);
        out += action_html(tokens.passages[number]);
        copied = digits_end + 1;
        at = copied;
    }
    out += QStringView(html).mid(copied);
    return out;
}

}  // namespace pet::chat_windows
