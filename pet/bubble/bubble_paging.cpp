#include "pet/bubble/bubble_paging.h"

#include <algorithm>

#include "pet/bubble/bubble_text_chars.h"
#include "pet/bubble/bubble_text_constants.h"
#include "pet/bubble/bubble_text_normalize.h"
#include "pet/bubble/bubble_text_wrap.h"

namespace pet::bubble {

QStringList paginate_bubble_text(const BubbleTextMetrics& metrics, const QString& text, int width,
                                 int max_lines, bool keep_breaks) {
    const QString value = normalize_bubble_text(text, keep_breaks);
    if (value.isEmpty()) {
        return {};
    }
    const QStringList lines = wrap_bubble_lines(metrics, value, width, keep_breaks);
    const qsizetype per_page = std::max(1, max_lines);
    if (lines.size() <= per_page) {
        return {lines.join(QLatin1Char('\n'))};
    }
    std::vector<QStringList> pages;
    for (qsizetype i = 0; i < lines.size(); i += per_page) {
        pages.push_back(lines.mid(i, per_page));
    }
    QStringList& last = pages.back();
    QStringList& before = pages[pages.size() - 2];
    if (last.size() <= 2 && before.size() > 2) {
        last.prepend(before.takeLast());
    }
    QStringList joined;
    for (const QStringList& page : pages) {
        joined.append(page.join(QLatin1Char('\n')));
    }
    return joined;
}

QSize bubble_label_size(const BubbleTextMetrics& metrics, const QStringList& pages, int column,
                        int slack, int min_width, int min_height) {
    int widest = 0;
    int most_lines = 1;
    for (const QString& page : pages) {
        const QStringList lines = page.split(QLatin1Char('\n'));
        most_lines = std::max(most_lines, int(lines.size()));
        for (const QString& line : lines) {
            widest = std::max(widest, measured_advance(metrics, line));
        }
    }
    if (pages.isEmpty()) {
        widest = measured_advance(metrics, QString());
    }
    const int width = std::max(min_width, std::min(column, widest + slack));
    const int height = std::max(min_height, most_lines * metrics.line_spacing() + 2);
    return {width, height};
}

int page_dwell_ms(const QString& page) {
    QString flat = page;
    flat.remove(QLatin1Char('\n'));
    return std::clamp(
        PAGE_DWELL_BASE_MS + PAGE_DWELL_PER_CHAR_MS * std::min(budget_length(flat), 1 << 20),
        PAGE_DWELL_MIN_MS, PAGE_DWELL_MAX_MS);
}

std::vector<int> page_dwells_ms(const QStringList& pages) {
    std::vector<int> dwells;
    for (const QString& page : pages) {
        dwells.push_back(page_dwell_ms(page));
    }
    if (dwells.size() >= 2) {
        dwells.back() += PAGE_RETURN_PAUSE_MS;
    }
    return dwells;
}

QString page_dots(int index, int total) {
    if (total <= 1) {
        return {};
    }
    const int at = std::clamp(index, 0, total - 1);
    QStringList dots;
    for (int i = 0; i < total; ++i) {
        dots.append(i == at ? QStringLiteral("●") : QStringLiteral("○"));
    }
    return dots.join(QLatin1Char(' '));
}

}  // namespace pet::bubble
