#include "pet/chat/html_entities.h"

#include <QHash>
#include <QRegularExpression>

namespace pet::chat {
namespace {

const QHash<QString, QString>& named_references() {
    static const QHash<QString, QString> table = {
        {"amp", "&"},         {"lt", "<"},        {"gt", ">"},        {"quot", "\""},
        {"apos", "'"},        {"nbsp", "\u00a0"}, {"ensp", "\u2002"}, {"emsp", "\u2003"},
        {"thinsp", "\u2009"}, {"zwnj", "\u200c"}, {"zwj", "\u200d"},  {"shy", "\u00ad"},
        {"copy", "©"},        {"reg", "®"},       {"trade", "™"},     {"deg", "°"},
        {"plusmn", "±"},      {"times", "×"},     {"divide", "÷"},    {"middot", "·"},
        {"bull", "•"},        {"hellip", "…"},    {"ndash", "–"},     {"mdash", "—"},
        {"lsquo", "‘"},       {"rsquo", "’"},     {"sbquo", "‚"},     {"ldquo", "“"},
        {"rdquo", "”"},       {"bdquo", "„"},     {"laquo", "«"},     {"raquo", "»"},
        {"lsaquo", "‹"},      {"rsaquo", "›"},    {"yen", "¥"},       {"euro", "€"},
        {"pound", "£"},       {"cent", "¢"},      {"sect", "§"},      {"para", "¶"},
        {"iexcl", "¡"},       {"iquest", "¿"},    {"micro", "µ"},     {"frac12", "½"},
        {"frac14", "¼"},      {"frac34", "¾"},    {"sup2", "²"},      {"sup3", "³"},
        {"larr", "←"},        {"rarr", "→"},      {"uarr", "↑"},      {"darr", "↓"},
        {"hearts", "♥"},      {"star", "☆"},      {"check", "✓"},     {"prime", "′"},
        {"Prime", "″"},       {"permil", "‰"},    {"infin", "∞"},     {"ne", "≠"},
        {"le", "≤"},          {"ge", "≥"},        {"asymp", "≈"},     {"minus", "−"},
        {"auml", "ä"},        {"ouml", "ö"},      {"uuml", "ü"},      {"Auml", "Ä"},
        {"Ouml", "Ö"},        {"Uuml", "Ü"},      {"szlig", "ß"},     {"eacute", "é"},
        {"egrave", "è"},      {"agrave", "à"},    {"aacute", "á"},    {"ccedil", "ç"},
        {"ntilde", "ñ"},      {"oacute", "ó"},    {"iacute", "í"},    {"uacute", "ú"},
    };
    return table;
}

QString numeric_reference(const QString& digits, int base) {
    bool ok = false;
    const uint code = digits.toUInt(&ok, base);
    const bool valid = ok && code != 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
    const char32_t character = valid ? static_cast<char32_t>(code) : U'\uFFFD';
    return QString::fromUcs4(&character, 1);
}

}  // namespace

QString decode_html_entities(const QString& text) {
    if (!text.contains('&')) {
        return text;
    }
    static const QRegularExpression reference(
        QStringLiteral("&(?:#([0-9]{1,8})|#[xX]([0-9a-fA-F]{1,7})|([A-Za-z][A-Za-z0-9]{1,31}));"));
    QString decoded;
    decoded.reserve(text.size());
    qsizetype copied = 0;
    auto matches = reference.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        QString replacement;
        if (match.hasCaptured(1)) {
            replacement = numeric_reference(match.captured(1), 10);
        } else if (match.hasCaptured(2)) {
            replacement = numeric_reference(match.captured(2), 16);
        } else {
            const auto known = named_references().constFind(match.captured(3));
            if (known == named_references().constEnd()) {
                continue;
            }
            replacement = *known;
        }
        decoded += QStringView(text).mid(copied, match.capturedStart() - copied);
        decoded += replacement;
        copied = match.capturedEnd();
    }
    decoded += QStringView(text).mid(copied);
    return decoded;
}

}  // namespace pet::chat
