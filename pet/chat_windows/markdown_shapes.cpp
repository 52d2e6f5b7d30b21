#include "pet/chat_windows/markdown_shapes.h"

namespace pet::chat_windows {

Text to_code_points(const QString& text) {
    const QList<uint> points = text.toUcs4();
    return Text(points.begin(), points.end());
}

QString from_code_points(TextView text) {
    return QString::fromUcs4(text.data(), static_cast<qsizetype>(text.size()));
}

bool is_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 ||
           c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

bool is_blank(TextView line) {
    for (const char32_t c : line) {
        if (!is_space(c)) {
            return false;
        }
    }
    return true;
}

bool ends_line(char32_t c) {
    return c == U'\n' || c == U'\r' || c == 0x0B || c == 0x0C || (c >= 0x1C && c <= 0x1E) ||
           c == 0x85 || c == 0x2028 || c == 0x2029;
}

std::vector<TextLine> split_lines(TextView text) {
    std::vector<TextLine> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!ends_line(text[i])) {
            continue;
        }
        const std::size_t content_end = i;
        if (text[i] == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') {
            ++i;
        }
        lines.push_back({start, content_end, i + 1});
        start = i + 1;
    }
    if (start < text.size()) {
        lines.push_back({start, text.size(), text.size()});
    }
    return lines;
}

std::optional<Fence> fence_line(TextView line) {
    std::size_t i = 0;
    while (i < 3 && i < line.size() && is_space(line[i])) {
        ++i;
    }
    if (i >= line.size() || (line[i] != U'`' && line[i] != U'~')) {
        return std::nullopt;
    }
    const char32_t mark = line[i];
    const std::size_t run_start = i;
    while (i < line.size() && line[i] == mark) {
        ++i;
    }
    if (i - run_start < 3) {
        return std::nullopt;
    }
    return Fence{mark, i - run_start, i};
}

bool closes_fence(TextView line, const Fence& open) {
    const std::optional<Fence> fence = fence_line(line);
    return fence && fence->mark == open.mark && fence->run >= open.run &&
           is_blank(line.substr(fence->rest_start));
}

bool is_indented(TextView line) {
    return line.starts_with(U"    ") || line.starts_with(U'\t');
}

bool is_table_delimiter_row(TextView line) {
    std::size_t i = 0;
    const auto skip_space = [&] {
        while (i < line.size() && is_space(line[i])) {
            ++i;
        }
    };
    skip_space();
    if (i < line.size() && line[i] == U'|') {
        ++i;
    }
    for (;;) {
        skip_space();
        if (i < line.size() && line[i] == U':') {
            ++i;
        }
        const std::size_t dashes = i;
        while (i < line.size() && line[i] == U'-') {
            ++i;
        }
        if (i - dashes < 3) {
            return false;
        }
        if (i < line.size() && line[i] == U':') {
            ++i;
        }
        skip_space();
        if (i == line.size()) {
            return true;
        }
        if (line[i] != U'|') {
            return false;
        }
        ++i;
        skip_space();
        if (i == line.size()) {
            return true;
        }
    }
}

}  // namespace pet::chat_windows
