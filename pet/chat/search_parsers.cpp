#include "pet/chat/search_parsers.h"

#include <QRegularExpression>
#include <QUrl>

#include <set>

#include "pet/base/text_chars.h"
#include "pet/chat/html_entities.h"

namespace pet::chat {
namespace {

using Re = QRegularExpression;
constexpr auto CASELESS_DOTALL =
    Re::CaseInsensitiveOption | Re::DotMatchesEverythingOption | Re::UseUnicodePropertiesOption;

// DuckDuckGo: an advertisement says so this early in its piece.
constexpr qsizetype DDG_AD_WINDOW = 300;
// Baidu: where a piece's address attribute is looked for, and how much
// after the heading feeds the snippet.
constexpr qsizetype BAIDU_MU_WINDOW = 2000;
constexpr qsizetype BAIDU_SNIPPET_WINDOW = 8000;
constexpr qsizetype BAIDU_SNIPPET_CHARS = 300;

// The UTF-16 index `count` code points after `from` (the end when shorter),
// so that cuts never split a surrogate pair.
qsizetype advance_chars(const QString& text, qsizetype from, qsizetype count) {
    qsizetype index = from;
    for (qsizetype taken = 0; taken < count && index < text.size(); ++taken) {
        index += (text.at(index).isHighSurrogate() && index + 1 < text.size() &&
                  text.at(index + 1).isLowSurrogate())
                     ? 2
                     : 1;
    }
    return index;
}

QString mid_chars(const QString& text, qsizetype from, qsizetype count) {
    return text.mid(from, advance_chars(text, from, count) - from);
}

// The text between each match of `marker` and the next, the part before
// the first dropped.
QStringList pieces_at(const QString& page, const Re& marker) {
    QStringList pieces;
    qsizetype start = -1;
    auto matches = marker.globalMatch(page);
    while (matches.hasNext()) {
        const qsizetype at = matches.next().capturedStart();
        if (start >= 0) {
            pieces.append(page.mid(start, at - start));
        }
        start = at;
    }
    if (start >= 0) {
        pieces.append(page.mid(start));
    }
    return pieces;
}

bool in_domain(const QString& host, const std::string& domain) {
    const QString wanted = QString::fromStdString(domain).toLower();
    const QString lower = host.toLower();
    return !wanted.isEmpty() && (lower == wanted || lower.endsWith('.' + wanted));
}

// The decoded value of the query parameter `name` of `address`, as a form
// decoder reads it ("+" is a blank); empty when absent.
QString query_value(const QString& address, const QString& name) {
    const qsizetype question = address.indexOf('?');
    if (question < 0) {
        return {};
    }
    QString query = address.mid(question + 1);
    query = query.left(query.indexOf('#'));
    for (const QString& pair : query.split('&')) {
        const qsizetype equals = pair.indexOf('=');
        const QString key = equals < 0 ? pair : pair.left(equals);
        if (key == name && equals >= 0) {
            QString value = pair.mid(equals + 1);
            value.replace('+', ' ');
            return QUrl::fromPercentEncoding(value.toUtf8());
        }
    }
    return {};
}

// The inner HTML from `from` up to the next "</a>" (the rest when none).
QString up_to_link_end(const QString& piece, qsizetype from) {
    const qsizetype end = piece.indexOf(QStringLiteral("</a>"), from, Qt::CaseInsensitive);
    return end < 0 ? piece.mid(from) : piece.mid(from, end - from);
}

std::optional<SearchResult> duckduckgo_result(const QString& piece, const SearchHosts& hosts) {
    static const Re link(
        QStringLiteral(R"(<a\s[^>]*?class="result__a"[^>]*?\shref\s*=\s*(["'])(.*?)\1[^>]*>)"),
        CASELESS_DOTALL);
    static const Re snippet(
        QStringLiteral(R"(<[a-z][a-z0-9]*\s[^>]*?class="result__snippet"[^>]*>)"), CASELESS_DOTALL);
    if (text::left_chars(piece, DDG_AD_WINDOW).contains(QStringLiteral("result--ad"))) {
        return std::nullopt;
    }
    const QRegularExpressionMatch anchor = link.match(piece);
    if (!anchor.hasMatch()) {
        return std::nullopt;
    }
    QString address = decode_html_entities(anchor.captured(2));
    if (address.startsWith(QStringLiteral("//"))) {
        address.prepend(QStringLiteral("https:"));
    }
    const QString target = query_value(address, QStringLiteral("uddg"));
    if (!target.isEmpty()) {
        address = target;
    }
    const QUrl url(address);
    if (in_domain(url.host(), hosts.duckduckgo_domain) && url.path() == QStringLiteral("/y.js")) {
        return std::nullopt;
    }
    SearchResult result;
    result.title = clean_html_text(up_to_link_end(piece, anchor.capturedEnd())).toStdString();
    result.url = address.toStdString();
    const QRegularExpressionMatch summary = snippet.match(piece);
    if (summary.hasMatch()) {
        result.snippet =
            clean_html_text(up_to_link_end(piece, summary.capturedEnd())).toStdString();
    }
    return result;
}

// Where the snippet text ends: the page's inline data begins there.
QString before_inline_data(const QString& text) {
    qsizetype cut = text.size();
    for (const QString marker :
         {QStringLiteral("\"}"), QStringLiteral("\"clamp\""), QStringLiteral("{\"")}) {
        const qsizetype at = text.indexOf(marker);
        if (at >= 0 && at < cut) {
            cut = at;
        }
    }
    return text.left(cut);
}

}  // namespace

QString clean_html_text(const QString& fragment) {
    static const Re hidden(QStringLiteral(R"(<(script|style|noscript|svg)\b[^>]*>.*?</\1\s*>)"),
                           CASELESS_DOTALL);
    static const Re tag(QStringLiteral(R"(<[^>]+>)"), CASELESS_DOTALL);
    static const Re blanks(QStringLiteral(R"(\s+)"), Re::UseUnicodePropertiesOption);
    QString text = fragment;
    text.remove(hidden);
    text.remove(tag);
    text = decode_html_entities(text);
    return text.replace(blanks, QStringLiteral(" ")).trimmed();
}

std::vector<SearchResult> parse_duckduckgo_html(const QString& page, int limit,
                                                const SearchHosts& hosts) {
    static const Re marker(
        QRegularExpression::escape(QStringLiteral(R"(<div class="result results_links)")));
    std::vector<SearchResult> results;
    for (const QString& piece : pieces_at(page, marker)) {
        if (static_cast<int>(results.size()) >= limit) {
            break;
        }
        if (auto result = duckduckgo_result(piece, hosts)) {
            results.push_back(std::move(*result));
        }
    }
    return results;
}

std::vector<SearchResult> parse_baidu_html(const QString& page, int limit,
                                           const SearchHosts& hosts) {
    static const Re marker(
        QStringLiteral(R"(<div\s[^>]*?class\s*=\s*["'](?:result|result-op) c-container)"),
        CASELESS_DOTALL);
    static const Re mu(QStringLiteral(R"(\smu\s*=\s*(["'])(.*?)\1)"), CASELESS_DOTALL);
    static const Re heading(QStringLiteral(R"(<h3\b[^>]*>(.*?)</h3\s*>)"), CASELESS_DOTALL);
    std::vector<SearchResult> results;
    std::set<QString> seen;
    for (const QString& piece : pieces_at(page, marker)) {
        if (static_cast<int>(results.size()) >= limit) {
            break;
        }
        const QRegularExpressionMatch address_match =
            mu.match(piece.left(advance_chars(piece, 0, BAIDU_MU_WINDOW)));
        const QRegularExpressionMatch title_match = heading.match(piece);
        if (!address_match.hasMatch() || !title_match.hasMatch()) {
            continue;
        }
        const QString address = decode_html_entities(address_match.captured(2)).trimmed();
        if (!address.startsWith(QStringLiteral("http")) ||
            address.contains(QStringLiteral("nourl")) || seen.contains(address)) {
            continue;
        }
        const QString host = QUrl(address).host();
        if (in_domain(host, hosts.baidu_domain) && (address.contains(QStringLiteral("/s?")) ||
                                                    host.contains(QStringLiteral("recommend")))) {
            continue;
        }
        const QString title = clean_html_text(title_match.captured(1));
        if (title.isEmpty()) {
            continue;
        }
        const QString after =
            clean_html_text(mid_chars(piece, title_match.capturedEnd(), BAIDU_SNIPPET_WINDOW));
        const QString snippet =
            text::left_chars(before_inline_data(after).trimmed(), BAIDU_SNIPPET_CHARS);
        results.push_back({title.toStdString(), address.toStdString(), snippet.toStdString()});
        seen.insert(address);
    }
    return results;
}

}  // namespace pet::chat
