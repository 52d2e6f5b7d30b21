#include "pet/chat/html_text.h"

#include <QRegularExpression>
#include <QStringList>

#include "pet/base/text_chars.h"
#include "pet/chat/html_entities.h"
#include "pet/chat/search_parsers.h"

namespace pet::chat {
namespace {

using Re = QRegularExpression;
constexpr auto CASELESS_DOTALL =
    Re::CaseInsensitiveOption | Re::DotMatchesEverythingOption | Re::UseUnicodePropertiesOption;

}  // namespace

QString html_to_text(const QString& page) {
    static const Re title_element(QStringLiteral(R"(<title\b[^>]*>(.*?)</title\s*>)"),
                                  CASELESS_DOTALL);
    static const Re chrome(
        QStringLiteral(
            R"(<(script|style|noscript|svg|nav|footer|header|form|iframe)\b[^>]*>.*?</\1\s*>)"),
        CASELESS_DOTALL);
    static const Re comment(QStringLiteral(R"(<!--.*?-->)"), CASELESS_DOTALL);
    static const Re line_break(
        QStringLiteral(R"(<br\b[^>]*>|</(?:p|div|li|h[1-6]|tr|section|article)\s*>)"),
        CASELESS_DOTALL);
    static const Re tag(QStringLiteral(R"(<[^>]+>)"), CASELESS_DOTALL);
    static const Re blanks(QStringLiteral(R"([^\S\n]+)"), Re::UseUnicodePropertiesOption);

    const QRegularExpressionMatch title_match = title_element.match(page);
    const QString title =
        title_match.hasMatch() ? clean_html_text(title_match.captured(1)) : QString();
    QString text = page;
    text.remove(chrome);
    text.remove(comment);
    text.replace(line_break, QStringLiteral("\n"));
    text.remove(tag);
    text = decode_html_entities(text);
    QStringList lines;
    for (QString line : text.split('\n')) {
        line = line.replace(blanks, QStringLiteral(" ")).trimmed();
        if (text::char_count(line) > 1) {
            lines.append(line);
        }
    }
    const QString body = lines.join('\n');
    return title.isEmpty() ? body : QStringLiteral("标题：") + title + '\n' + body;
}

}  // namespace pet::chat
