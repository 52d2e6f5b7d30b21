#include "pet/chat/web_search.h"

#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

#include "pet/base/json_text.h"
#include "pet/base/text_chars.h"
#include "pet/chat/html_text.h"
#include "pet/chat/page_address_policy.h"
#include "pet/chat/page_request.h"
#include "pet/chat/search_hosts.h"
#include "pet/chat/search_parsers.h"

namespace pet::chat {
namespace {

constexpr int DEFAULT_RESULTS = 5;
constexpr int MAX_RESULTS = 10;
constexpr qsizetype API_SNIPPET_CHARS = 600;
// Baidu's verification page is told by its first characters.
constexpr qsizetype CAPTCHA_WINDOW = 5000;
// A page with markup this early is HTML, whatever its type says.
constexpr qsizetype MARKUP_WINDOW = 2000;

QString collapsed(const QString& text) {
    static const QRegularExpression blanks(QStringLiteral(R"(\s+)"));
    return QString(text).replace(blanks, QStringLiteral(" ")).trimmed();
}

// The query in a result page's address: UTF-8, percent-encoded, "/" kept.
std::string encoded_query(const std::string& query) {
    return QUrl::toPercentEncoding(QString::fromStdString(query), "/").toStdString();
}

std::string missing_key(std::string_view engine) {
    return engine_label(engine) + " 未配置 API Key（AI 设置 → 深度思考与联网）";
}

std::string cut_text(const json::Json* value, qsizetype chars) {
    if (value == nullptr) {
        return {};
    }
    return text::left_chars(QString::fromStdString(json_as_text(*value)), chars).toStdString();
}

std::string text_of(const json::Json& item, const char* name) {
    const json::Json* value = json::member(item, name);
    return value == nullptr ? std::string() : json_as_text(*value);
}

// The items of `path` in `reply`, each missing level counting as empty.
const json::Json* items_at(const json::Json& reply, std::initializer_list<const char*> path) {
    const json::Json* node = &reply;
    for (const char* name : path) {
        node = json::member(*node, name);
        if (node == nullptr) {
            return nullptr;
        }
    }
    return node->is_array() ? node : nullptr;
}

// The names of a keyed engine's result members.
struct ApiFields {
    const char* title;
    const char* snippet;
    const char* snippet_fallback;  // or nullptr
};

std::vector<SearchResult> api_results(const json::Json* items, int limit, const ApiFields& fields) {
    std::vector<SearchResult> results;
    if (items == nullptr) {
        return results;
    }
    const auto count = std::min<std::size_t>(items->size(), static_cast<std::size_t>(limit));
    for (std::size_t i = 0; i < count; ++i) {
        const json::Json& item = (*items)[i];
        if (!item.is_object()) {
            continue;
        }
        const json::Json* text = json::member(item, fields.snippet);
        if (fields.snippet_fallback != nullptr &&
            (text == nullptr || json_as_text(*text).empty())) {
            text = json::member(item, fields.snippet_fallback);
        }
        results.push_back(
            {text_of(item, fields.title), text_of(item, "url"), cut_text(text, API_SNIPPET_CHARS)});
    }
    return results;
}

std::vector<SearchResult> search_bocha(const SearchHosts& hosts, const std::string& query,
                                       int limit, const std::string& key, double timeout,
                                       bool verify_ssl, const WebRequestControl& control) {
    if (key.empty()) {
        throw WebSearchError(missing_key("bocha"));
    }
    const json::Json body = {
        {"query", query}, {"summary", true}, {"count", limit}, {"freshness", "noLimit"}};
    const json::Json reply =
        http_post_json(hosts.bocha + "/v1/web-search", body,
                       {{"Authorization", QByteArray::fromStdString("Bearer " + key)}}, timeout,
                       verify_ssl, control);
    return api_results(items_at(reply, {"data", "webPages", "value"}), limit,
                       {"name", "summary", "snippet"});
}

std::vector<SearchResult> search_tavily(const SearchHosts& hosts, const std::string& query,
                                        int limit, const std::string& key, double timeout,
                                        bool verify_ssl, const WebRequestControl& control) {
    if (key.empty()) {
        throw WebSearchError(missing_key("tavily"));
    }
    const json::Json body = {{"query", query}, {"max_results", limit}, {"search_depth", "basic"}};
    const json::Json reply =
        http_post_json(hosts.tavily + "/search", body,
                       {{"Authorization", QByteArray::fromStdString("Bearer " + key)}}, timeout,
                       verify_ssl, control);
    return api_results(items_at(reply, {"results"}), limit, {"title", "content", nullptr});
}

std::vector<SearchResult> search_baidu(const SearchHosts& hosts, const std::string& query,
                                       int limit, double timeout, bool verify_ssl,
                                       const WebRequestControl& control) {
    const PageResponse page = http_get(hosts.baidu + "/s?ie=utf-8&wd=" + encoded_query(query),
                                       timeout, verify_ssl, control);
    const QString head = text::left_chars(page.text, CAPTCHA_WINDOW);
    if (head.contains(QString::fromStdString(hosts.baidu_verify)) ||
        head.contains(QStringLiteral("百度安全验证"))) {
        throw WebSearchError(std::string("百度要求人机验证") + CAPTCHA_HINT);
    }
    return parse_baidu_html(page.text, limit, hosts);
}

std::vector<SearchResult> search_duckduckgo(const SearchHosts& hosts, const std::string& query,
                                            int limit, double timeout, bool verify_ssl,
                                            const WebRequestControl& control) {
    const PageResponse page = http_get(hosts.duckduckgo + "/html/?q=" + encoded_query(query),
                                       timeout, verify_ssl, control);
    if (page.text.contains(QStringLiteral("anomaly-modal")) ||
        page.text.contains(QStringLiteral("bots use DuckDuckGo too"))) {
        throw WebSearchError(std::string("DuckDuckGo 要求人机验证") + CAPTCHA_HINT);
    }
    return parse_duckduckgo_html(page.text, limit, hosts);
}

bool cancelled(const WebRequestControl& control) {
    return control.cancel != nullptr && control.cancel->load();
}

}  // namespace

std::string engine_label(std::string_view engine) {
    for (const auto& [id, label] : ENGINE_LABELS) {
        if (id == engine) {
            return std::string(label);
        }
    }
    return std::string(engine);
}

std::string_view free_fallback(std::string_view engine) {
    if (engine == "baidu") {
        return "duckduckgo";
    }
    if (engine == "duckduckgo") {
        return "baidu";
    }
    return {};
}

std::vector<SearchResult> search_engine(std::string_view engine, const std::string& query,
                                        int limit, const std::string& api_key, double timeout,
                                        bool verify_ssl, const WebRequestControl& control) {
    const SearchHosts hosts = search_hosts();
    if (engine == "baidu") {
        return search_baidu(hosts, query, limit, timeout, verify_ssl, control);
    }
    if (engine == "bocha") {
        return search_bocha(hosts, query, limit, api_key, timeout, verify_ssl, control);
    }
    if (engine == "tavily") {
        return search_tavily(hosts, query, limit, api_key, timeout, verify_ssl, control);
    }
    return search_duckduckgo(hosts, query, limit, timeout, verify_ssl, control);
}

std::vector<SearchResult> search(const std::string& query, const WebSearchSettings& settings,
                                 double timeout, bool verify_ssl,
                                 const WebRequestControl& control) {
    const std::string cleaned = collapsed(QString::fromStdString(query)).toStdString();
    if (cleaned.empty()) {
        throw WebSearchError("搜索词为空");
    }
    const int limit = std::clamp(settings.max_results == 0 ? DEFAULT_RESULTS : settings.max_results,
                                 1, MAX_RESULTS);
    const std::string& engine = settings.engine;
    const std::string_view fallback = free_fallback(engine);
    if (fallback.empty()) {
        return search_engine(engine, cleaned, limit, settings.api_key, timeout, verify_ssl,
                             control);
    }
    try {
        return search_engine(engine, cleaned, limit, settings.api_key, timeout, verify_ssl,
                             control);
    } catch (const WebSearchError& first) {
        if (cancelled(control)) {
            throw;
        }
        try {
            return search_engine(fallback, cleaned, limit, settings.api_key, timeout, verify_ssl,
                                 control);
        } catch (const WebSearchError& second) {
            throw WebSearchError(std::string(first.what()) + "；备用引擎也失败：" + second.what());
        }
    }
}

std::string fetch_page_text(const std::string& url, double timeout, bool verify_ssl, int max_chars,
                            const WebRequestControl& control) {
    const QString address = QString::fromStdString(url).trimmed();
    const QString scheme = QUrl(address).scheme().toLower();
    if (scheme != "http" && scheme != "https") {
        throw WebSearchError("只支持 http/https 网址");
    }
    const PageResponse page =
        http_get(address.toStdString(), timeout, verify_ssl, control, page_address_policy());
    if (!page.content_type.isEmpty()) {
        const QString type = QString::fromLatin1(page.content_type).toLower();
        if (!type.contains("html") && !type.contains("text")) {
            const QString named = QString::fromLatin1(page.content_type).section(';', 0, 0);
            throw WebSearchError("不支持的网页类型：" + named.trimmed().toStdString());
        }
    }
    QString text = page.text;
    if (text::left_chars(text, MARKUP_WINDOW).contains('<')) {
        text = html_to_text(text);
    }
    const qsizetype limit = std::max(0, max_chars);
    if (text::char_count(text) > limit) {
        text = text::left_chars(text, limit) + QStringLiteral("…（已截断）");
    }
    return text.toStdString();
}

std::string format_results(const std::string& query, const std::vector<SearchResult>& results) {
    if (results.empty()) {
        return "搜索「" + query + "」没有找到结果。";
    }
    std::string text = "搜索「" + query + "」的结果：";
    for (std::size_t i = 0; i < results.size(); ++i) {
        const SearchResult& result = results[i];
        text += "\n\n[" + std::to_string(i + 1) + "] " + result.title + "\n链接：" + result.url +
                "\n摘要：" + (result.snippet.empty() ? std::string("（无）") : result.snippet);
    }
    return text;
}

}  // namespace pet::chat
