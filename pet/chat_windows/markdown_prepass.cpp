#include "pet/chat_windows/markdown_prepass.h"

#include <algorithm>
#include <optional>

#include "pet/chat_windows/markdown_ranges.h"

namespace pet::chat_windows {

Text with_lf_line_ends(TextView text) {
    Text out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != U'\r') {
            out.push_back(text[i]);
        } else if (i + 1 >= text.size() || text[i + 1] != U'\n') {
            out.push_back(U'\n');
        }
    }
    return out;
}

Text autolink_bare_urls(TextView text) {
    const std::vector<BareUrl> urls = bare_urls(text);
    if (urls.empty()) {
        return Text(text);
    }
    std::vector<Span> protected_ranges = code_ranges(text);
    LinkRanges links = link_ranges(text);
    protected_ranges.insert(protected_ranges.end(), links.targets.begin(), links.targets.end());
    protected_ranges.insert(protected_ranges.end(), links.labels.begin(), links.labels.end());
    std::vector<Span> spans;
    spans.reserve(urls.size());
    for (const BareUrl& url : urls) {
        spans.push_back(url.span);
    }
    const std::vector<bool> blocked = overlapping_spans(spans, std::move(protected_ranges));

    Text out;
    out.reserve(text.size() + urls.size() * 10);
    std::size_t copied = 0;
    for (std::size_t k = 0; k < urls.size(); ++k) {
        const Span span = urls[k].span;
        const bool bracketed = span.start > 0 && text[span.start - 1] == U'<' &&
                               span.end < text.size() && text[span.end] == U'>';
        if (blocked[k] || bracketed) {
            continue;
        }
        out.append(text.substr(copied, span.start - copied));
        out.push_back(U'<');
        if (!urls[k].has_scheme) {
            out.append(U"https://");
        }
        out.append(text.substr(span.start, span.end - span.start));
        out.push_back(U'>');
        copied = span.end;
    }
    out.append(text.substr(copied));
    return out;
}

Text hard_line_breaks(TextView text) {
    std::vector<TextView> lines;
    for (std::size_t start = 0;;) {
        const std::size_t lf = text.find(U'\n', start);
        if (lf == TextView::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, lf - start));
        start = lf + 1;
    }
    const std::size_t count = lines.size();
    std::vector<std::optional<Fence>> fences(count);
    std::vector<char> blank(count);
    std::vector<char> has_bar(count);
    for (std::size_t k = 0; k < count; ++k) {
        fences[k] = fence_line(lines[k]);
        blank[k] = is_blank(lines[k]);
        has_bar[k] = lines[k].find(U'|') != TextView::npos;
    }
    const auto table_header = [&](std::size_t k) {
        return has_bar[k] && k + 1 < count && is_table_delimiter_row(lines[k + 1]);
    };

    Text out;
    out.reserve(text.size() + 2 * count + 16);
    bool emitted_any = false;
    bool last_blank = false;
    bool last_bar = false;
    const auto push_line = [&](TextView line, bool line_blank, bool line_bar, bool hard_break) {
        if (emitted_any) {
            out.push_back(U'\n');
        }
        out.append(line);
        if (hard_break) {
            out.append(U"  ");
        }
        emitted_any = true;
        last_blank = line_blank;
        last_bar = line_bar;
    };

    std::optional<Fence> open;
    for (std::size_t k = 0; k < count; ++k) {
        const TextView line = lines[k];
        if (open) {
            push_line(line, blank[k], has_bar[k], false);
            if (closes_fence(line, *open)) {
                open.reset();
            }
            continue;
        }
        if (fences[k]) {
            open = fences[k];
            push_line(line, blank[k], has_bar[k], false);
            continue;
        }
        if (table_header(k) && emitted_any && !last_blank && !last_bar) {
            push_line(TextView(), true, false, false);
        }
        const bool hard_break = !blank[k] && k + 1 < count && !blank[k + 1] && !fences[k + 1] &&
                                !table_header(k + 1) && !line.ends_with(U"  ") &&
                                !line.ends_with(U'\\');
        push_line(line, blank[k], has_bar[k], hard_break);
    }
    return out;
}

}  // namespace pet::chat_windows
