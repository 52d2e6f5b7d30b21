#include "pet/bubble/bubble_text_normalize.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>

#include "pet/bubble/bubble_text_chars.h"
#include "pet/bubble/bubble_text_constants.h"

namespace pet::bubble {

namespace {

QRegularExpression unicode_regex(const QString& pattern,
                                 QRegularExpression::PatternOptions extra = {}) {
    return QRegularExpression(pattern, QRegularExpression::UseUnicodePropertiesOption | extra);
}

}  // namespace

int round_even(double value) {
    if (!std::isfinite(value)) {
        return 0;
    }
    return static_cast<int>(std::nearbyint(std::clamp(value, -1e9, 1e9)));
}

int round_half_up(double value) {
    if (!std::isfinite(value)) {
        return 0;
    }
    return static_cast<int>(std::clamp(value + 0.5, -1e9, 1e9));
}

QString normalize_bubble_text(const QString& text, bool keep_breaks) {
    static const QRegularExpression heading =
        unicode_regex(QStringLiteral("^\\s{0,3}#{1,6}\\s*"), QRegularExpression::MultilineOption);
    static const QRegularExpression bullet =
        unicode_regex(QStringLiteral("^\\s*[-*+]\\s+"), QRegularExpression::MultilineOption);
    static const QRegularExpression emphasis = unicode_regex(QStringLiteral("[*_`]+"));
    static const QRegularExpression inline_space = unicode_regex(QStringLiteral("[^\\S\\n]+"));
    static const QRegularExpression any_space = unicode_regex(QStringLiteral("\\s+"));

    QString value = text;
    value.replace(QStringLiteral("```"), QStringLiteral(" "));
    value.remove(heading);
    value.remove(bullet);
    value.remove(emphasis);
    if (keep_breaks) {
        QStringList kept;
        for (QString line : value.split(QLatin1Char('\n'))) {
            line = line.replace(inline_space, QStringLiteral(" ")).trimmed();
            if (!line.isEmpty()) {
                kept.append(line);
            }
        }
        return kept.join(QLatin1Char('\n'));
    }
    return value.replace(any_space, QStringLiteral(" ")).trimmed();
}

int bubble_max_lines(const QString& text, bool keep_breaks) {
    return budget_length(normalize_bubble_text(text, keep_breaks)) <= BUBBLE_SHORT_TEXT_CHARS
               ? BUBBLE_SHORT_MAX_LINES
               : BUBBLE_LONG_MAX_LINES;
}

double clamp_bubble_text_scale(double factor) {
    if (std::isnan(factor)) {
        return 1.0;
    }
    return std::clamp(factor, BUBBLE_TEXT_SCALE_MIN, BUBBLE_TEXT_SCALE_MAX);
}

int scale_bubble_font_px(int base_px, double factor) {
    return std::max(1, round_even(base_px * clamp_bubble_text_scale(factor)));
}

int bubble_column_for_text(const QString& text, double factor) {
    const double f = clamp_bubble_text_scale(factor);
    const double base = BUBBLE_TEXT_COLUMN * f;
    const double ceiling = BUBBLE_TEXT_COLUMN_MAX * f;
    const int n = budget_length(normalize_bubble_text(text, false));
    if (n <= BUBBLE_TEXT_COLUMN_GROWTH_CHARS) {
        return round_even(base);
    }
    const double growth = std::ceil((n - BUBBLE_TEXT_COLUMN_GROWTH_CHARS) * (ceiling - base) /
                                    BUBBLE_TEXT_COLUMN_GROWTH_SPAN);
    return static_cast<int>(std::min(ceiling, base + growth));
}

int bubble_wrap_width(int column, int slack) {
    return std::max(1, column - slack);
}

}  // namespace pet::bubble
