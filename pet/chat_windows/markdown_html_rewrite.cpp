#include "pet/chat_windows/markdown_html_rewrite.h"

#include <cctype>

#include <QtCore/QRegularExpression>

namespace pet::chat_windows {
namespace {

// The export's document font: the body's only attribute is its style.
const QRegularExpression& body_with_style() {
    static const QRegularExpression pattern(QStringLiteral(R"re(<body style="[^"]*">)re"));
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

// " color:#" and six hex digits and ";": the palette colour Qt gives a
// link's text.
bool is_palette_colour(QStringView value) {
    static constexpr QStringView COLOUR = u" color:#";
    if (value.size() != COLOUR.size() + 7 || !value.startsWith(COLOUR) || !value.endsWith(u';')) {
        return false;
    }
    for (const QChar c : value.mid(COLOUR.size(), 6)) {
        if (c.unicode() >= 128 || !std::isxdigit(c.unicode())) {
            return false;
        }
    }
    return true;
}

// Whether the style attribute at `at` belongs to a span standing directly
// inside an anchor start tag whose only attribute is its href.
bool in_span_right_inside_anchor(const QString& html, qsizetype at) {
    static constexpr QStringView SPAN_OPEN = u"<span ";
    static constexpr QStringView ANCHOR_OPEN = u"<a href=\"";
    const qsizetype span_start = at - SPAN_OPEN.size();
    if (span_start < 2 || QStringView(html).mid(span_start, SPAN_OPEN.size()) != SPAN_OPEN ||
        html.at(span_start - 1) != u'>' || html.at(span_start - 2) != u'"') {
        return false;
    }
    const qsizetype anchor_start = html.lastIndexOf(u'<', span_start - 1);
    if (anchor_start < 0 || !QStringView(html).mid(anchor_start).startsWith(ANCHOR_OPEN)) {
        return false;
    }
    return html.indexOf(u'"', anchor_start + ANCHOR_OPEN.size()) == span_start - 2;
}

QString rewrite_style(QStringView style, bool in_body) {
    QString out = style.toString();
    if (in_body) {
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
    qsizetype body_tag_start = -1;
    qsizetype body_tag_end = -1;
    const qsizetype body_start = html.indexOf(QLatin1String("<body"));
    if (body_start >= 0) {
        const QRegularExpressionMatch body = body_with_style().match(html, body_start);
        if (body.hasMatch()) {
            body_tag_start = body.capturedStart();
            body_tag_end = body.capturedEnd();
        }
    }

    // One walk over the style attributes, writing one copy: text in the
    // export has its double quotes escaped, so every `style="` is an
    // attribute of a tag. Replies run to a megabyte of HTML, where each
    // further copy costs more than the walk.
    static constexpr QStringView STYLE_OPEN = u"style=\"";
    QString out;
    out.reserve(html.size() + html.size() / 8);
    qsizetype copied = 0;
    for (qsizetype at = html.indexOf(STYLE_OPEN); at >= 0;) {
        if (at > body_tag_start && at < body_tag_end) {
            out += QStringView(html).mid(copied, body_tag_start - copied);
            out += QLatin1String("<body>");
            copied = body_tag_end;
            at = html.indexOf(STYLE_OPEN, body_tag_end);
            continue;
        }
        const qsizetype value_start = at + STYLE_OPEN.size();
        const qsizetype value_end = html.indexOf(u'"', value_start);
        if (value_end < 0) {
            break;
        }
        const QStringView value = QStringView(html).mid(value_start, value_end - value_start);
        const bool in_body = body_start >= 0 && at > body_start;
        if ((in_body && value.contains(QLatin1String("font-family:'"))) ||
            value.contains(QLatin1String("-large"))) {
            out += QStringView(html).mid(copied, value_start - copied);
            out += rewrite_style(value, in_body);
            copied = value_end;
        } else if (is_palette_colour(value) && in_span_right_inside_anchor(html, at)) {
            out += QStringView(html).mid(copied, value_start - copied);
            out += QLatin1String(" color:") + link_color + u';';
            copied = value_end;
        }
        at = html.indexOf(STYLE_OPEN, value_end + 1);
    }
    out += QStringView(html).mid(copied);
    return out;
}

}  // namespace pet::chat_windows
