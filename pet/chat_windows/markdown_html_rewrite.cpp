#include "pet/chat_windows/markdown_html_rewrite.h"

#include <QtCore/QRegularExpression>

namespace pet::chat_windows {
namespace {

// The export's document font: the body's only attribute is its style.
const QRegularExpression& body_with_style() {
    static const QRegularExpression pattern(QStringLiteral(R"re(<body style="[^"]*">)re"));
    return pattern;
}

// Text in the export has its double quotes escaped, so this finds style
// attributes of tags only.
const QRegularExpression& style_attribute() {
    static const QRegularExpression pattern(QStringLiteral(R"re(style="([^"]*)")re"));
    return pattern;
}

// Qt marks code with the fixed-pitch family alone.
const QRegularExpression& single_family() {
    static const QRegularExpression pattern(QStringLiteral("font-family:'[^']*';"));
    return pattern;
}

const QRegularExpression& large_font_size() {
    static const QRegularExpression pattern(QStringLiteral("font-size:(xx-large|x-large)(?=;|$)"));
    return pattern;
}

// The palette colour Qt gives a link's text, in the span right inside the
// anchor.
const QRegularExpression& link_colour_span() {
    static const QRegularExpression pattern(
        QStringLiteral(R"re((<a href="[^"]*"><span style=" )color:#[0-9a-fA-F]{6};(">))re"));
    return pattern;
}

QString rewrite_style(QStringView style, bool in_body) {
    QString out = style.toString();
    if (in_body && out.contains(QLatin1String("font-family:'"))) {
        out.replace(single_family(), QLatin1String(MONOSPACE_STYLE));
    }
    if (out.contains(QLatin1String("-large"))) {
        QString resized;
        qsizetype copied = 0;
        for (auto it = large_font_size().globalMatch(out); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            resized += QStringView(out).mid(copied, match.capturedStart() - copied);
            resized += match.captured(1) == QLatin1String("xx-large")
                           ? QLatin1String("font-size:x-large")
                           : QLatin1String("font-size:large");
            copied = match.capturedEnd();
        }
        resized += QStringView(out).mid(copied);
        out = resized;
    }
    return out;
}

}  // namespace

QString rewrite_qt_html(const QString& html, const QString& link_color) {
    QString page = html;
    const qsizetype body_start = page.indexOf(QLatin1String("<body"));
    if (body_start >= 0) {
        const QRegularExpressionMatch body = body_with_style().match(page, body_start);
        if (body.hasMatch()) {
            page.replace(body.capturedStart(), body.capturedLength(), QLatin1String("<body>"));
        }
    }

    QString styled;
    styled.reserve(page.size() + page.size() / 8);
    qsizetype copied = 0;
    for (auto it = style_attribute().globalMatch(page); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        styled += QStringView(page).mid(copied, match.capturedStart(1) - copied);
        const bool in_body = body_start >= 0 && match.capturedStart() > body_start;
        styled += rewrite_style(match.capturedView(1), in_body);
        copied = match.capturedEnd(1);
    }
    styled += QStringView(page).mid(copied);

    QString linked;
    linked.reserve(styled.size());
    copied = 0;
    for (auto it = link_colour_span().globalMatch(styled); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        linked += QStringView(styled).mid(copied, match.capturedStart() - copied);
        linked += match.capturedView(1);
        linked += QLatin1String("color:") + link_color + u';';
        linked += match.capturedView(2);
        copied = match.capturedEnd();
    }
    linked += QStringView(styled).mid(copied);
    return linked;
}

}  // namespace pet::chat_windows
