#include "pet/island/balance_texts.h"

#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace pet::island {

namespace {

constexpr char32_t WORD_JOINER = 0x2060;

const QRegularExpression& balance_phrase() {
    // Horizontal blanks only: a phrase never spans a line break.
    static const QRegularExpression pattern(
        QStringLiteral("(?:余额|充值|赠送)[^\\S\\r\\n]*[:：]?[^\\S\\r\\n]*"
                       "(?:[¥￥][^\\S\\r\\n]*-?[^\\S\\r\\n]*\\d+(?:\\.\\d+)?"
                       "|-[^\\S\\r\\n]*[¥￥][^\\S\\r\\n]*\\d+(?:\\.\\d+)?)"),
        QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

QString joined(const QString& phrase) {
    const QList<uint> points = phrase.toUcs4();
    if (points.size() <= 1) {
        return phrase;
    }
    QString out;
    for (qsizetype i = 0; i < points.size(); ++i) {
        if (i > 0) {
            out += QString::fromUcs4(&WORD_JOINER, 1);
        }
        const char32_t point = points[i];
        out += QString::fromUcs4(&point, 1);
    }
    return out;
}

}  // namespace

std::string format_balance_display(const std::string& text) {
    const QString original = QString::fromStdString(text);
    QString plain = original;
    plain.remove(QString::fromUcs4(&WORD_JOINER, 1));
    QString out;
    qsizetype copied = 0;
    auto matches = balance_phrase().globalMatch(plain);
    if (!matches.hasNext()) {
        return text;
    }
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        out += plain.mid(copied, match.capturedStart() - copied);
        out += joined(match.captured());
        copied = match.capturedEnd();
    }
    out += plain.mid(copied);
    return out.toStdString();
}

std::optional<double> balance_percent(const std::string& total) {
    const std::string text = QString::fromStdString(total).trimmed().toStdString();
    if (text.empty()) {
        return std::nullopt;
    }
    char* end = nullptr;
    errno = 0;
    const double amount = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || *end != '\0' || std::isnan(amount)) {
        return std::nullopt;
    }
    const double remaining = std::max(0.0, amount) / DEEPSEEK_FULL_BALANCE_CNY * 100.0;
    return std::clamp(100.0 - remaining, 0.0, 100.0);
}

int balance_event_index(double percent) {
    if (std::isnan(percent) || percent <= 0.0) {
        return 0;
    }
    if (percent >= 100.0) {
        return 5;
    }
    return std::min(4, static_cast<int>(std::floor(percent / 20.0)));
}

}  // namespace pet::island
