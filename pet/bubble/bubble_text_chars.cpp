#include "pet/bubble/bubble_text_chars.h"

#include <QTextLayout>

#include <algorithm>
#include <cmath>

#include "pet/bubble/bubble_text_constants.h"
#include "pet/bubble/bubble_text_metrics.h"

namespace pet::bubble {

QStringList split_chars(const QString& text) {
    QStringList chars;
    chars.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype length =
            (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
                ? 2
                : 1;
        chars.append(text.mid(i, length));
        i += length;
    }
    return chars;
}

bool has_word_joiner(const QString& text) {
    return text.contains(QChar(WORD_JOINER));
}

QString without_word_joiners(const QString& text) {
    QString out = text;
    out.remove(QChar(WORD_JOINER));
    return out;
}

int budget_length(const QString& text) {
    int count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const bool pair_tail = c.isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate();
        if (c == QChar(WORD_JOINER) || pair_tail) {
            continue;
        }
        ++count;
    }
    return count;
}

bool is_line_start_forbidden_char(const QString& one_char) {
    const QList<uint> ucs4 = one_char.toUcs4();
    if (ucs4.size() != 1) {
        return false;
    }
    return std::find(LINE_START_FORBIDDEN.begin(), LINE_START_FORBIDDEN.end(),
                     char32_t(ucs4.front())) != LINE_START_FORBIDDEN.end();
}

QtBubbleTextMetrics::QtBubbleTextMetrics(const QFont& font) : metrics_(font) {
    // A label lays a line out with the fallback fonts its glyphs need: a
    // line of Chinese in a Latin primary font is as tall as the CJK font's
    // line, which the primary font's own spacing does not know.
    QTextLayout layout(QStringLiteral("汉字Ag"), font);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    const double mixed = line.isValid() ? line.height() + std::max(0.0, line.leading()) : 0.0;
    line_spacing_ = std::max(metrics_.lineSpacing(), int(std::ceil(mixed)));
}

int measured_advance(const BubbleTextMetrics& metrics, const QString& text) {
    return metrics.advance(has_word_joiner(text) ? without_word_joiners(text) : text);
}

}  // namespace pet::bubble
