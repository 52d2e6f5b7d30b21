#include "pet/chat/page_request.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <climits>
#include <memory>

#include "pet/base/text_chars.h"
#include "pet/chat/request_fields.h"
#include "pet/chat/response_holder.h"

namespace pet::chat {
namespace {

// The meta tag is looked for only this far into the page.
constexpr qsizetype META_CHARSET_WINDOW = 4096;
constexpr qsizetype ERROR_BODY_BYTES = 1024;
constexpr qsizetype ERROR_DETAIL_CHARS = 200;

int timeout_ms(double seconds) {
    return static_cast<int>(std::clamp(seconds * 1000.0, 1.0, static_cast<double>(INT_MAX)));
}

QByteArray first_capture(const QRegularExpression& pattern, const QByteArray& text) {
    const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(text));
    return match.hasMatch() ? match.captured(1).toLatin1() : QByteArray();
}

QByteArray header_charset(const QByteArray& content_type) {
    static const QRegularExpression pattern(QStringLiteral(R"(charset\s*=\s*["']?([\w-]+))"),
                                            QRegularExpression::CaseInsensitiveOption);
    return first_capture(pattern, content_type);
}

QByteArray meta_charset(const QByteArray& head) {
    static const QRegularExpression pattern(
        QStringLiteral(R"(<meta[^>]*?charset\s*=\s*["']?([\w-]+))"),
        QRegularExpression::CaseInsensitiveOption);
    return first_capture(pattern, head);
}

// Closes the response however its reading ends.
net::HttpRequest base_request(const std::string& url, double timeout, bool verify_ssl,
                              const WebRequestControl& control) {
    net::HttpRequest request;
    request.url = url;
    request.verify_tls = verify_ssl;
    request.connect_timeout_ms = timeout_ms(timeout);
    request.read_timeout_ms = timeout_ms(timeout);
    request.cancel = control.cancel;
    return request;
}

std::shared_ptr<net::HttpResponse> open_held(const net::HttpRequest& request,
                                             const WebRequestControl& control) {
    std::shared_ptr<net::HttpResponse> response = net::open(request);
    if (control.holder != nullptr) {
        control.holder->add(response);
    }
    return response;
}

WebSearchError as_search_error(const net::HttpError& error) {
    if (error.kind() == net::HttpError::Kind::Refused) {
        return WebSearchError(error.what());
    }
    return WebSearchError(std::string("网络连接失败：") + error.what());
}

QString collapsed(const QString& text) {
    static const QRegularExpression blanks(QStringLiteral(R"(\s+)"));
    return QString(text).replace(blanks, QStringLiteral(" ")).trimmed();
}

}  // namespace

QString decode_page(const QByteArray& bytes, const QByteArray& content_type) {
    QByteArray charset = header_charset(content_type);
    if (charset.isEmpty()) {
        charset = meta_charset(bytes.left(META_CHARSET_WINDOW));
    }
    if (!charset.isEmpty()) {
        QStringDecoder decoder(charset.constData());
        if (decoder.isValid()) {
            return decoder.decode(bytes);
        }
    }
    return QString::fromUtf8(bytes);
}

PageResponse http_get(const std::string& url, double timeout, bool verify_ssl,
                      const WebRequestControl& control, net::AddressPolicy policy) {
    net::HttpRequest request = base_request(url, timeout, verify_ssl, control);
    request.headers = build_browser_headers({{"Accept", HTML_ACCEPT}});
    request.address_policy = std::move(policy);
    try {
        const auto response = open_held(request, control);
        ClosingGuard closing{response};
        const int status = response->status();
        if (status < 200 || status >= 300) {
            throw WebSearchError("HTTP " + std::to_string(status));
        }
        PageResponse page;
        page.content_type = response->header("content-type");
        page.text = decode_page(read_up_to(*response, MAX_PAGE_BYTES), page.content_type);
        return page;
    } catch (const net::HttpError& error) {
        throw as_search_error(error);
    }
}

json::Json http_post_json(const std::string& url, const json::Json& body,
                          const net::HttpHeaders& headers, double timeout, bool verify_ssl,
                          const WebRequestControl& control) {
    net::HttpRequest request = base_request(url, timeout, verify_ssl, control);
    request.method = "POST";
    net::HttpHeaders wanted = {{"Content-Type", "application/json"},
                               {"Accept", "application/json"}};
    wanted.insert(wanted.end(), headers.begin(), headers.end());
    request.headers = build_browser_headers(wanted);
    request.body =
        QByteArray::fromStdString(body.dump(-1, ' ', false, json::Json::error_handler_t::replace));
    QByteArray reply;
    try {
        const auto response = open_held(request, control);
        ClosingGuard closing{response};
        const int status = response->status();
        if (status == 401 || status == 403) {
            throw WebSearchError("搜索 API Key 无效或无权限（HTTP " + std::to_string(status) +
                                 "）");
        }
        if (status < 200 || status >= 300) {
            const QString detail =
                collapsed(QString::fromUtf8(read_up_to(*response, ERROR_BODY_BYTES)));
            throw WebSearchError("HTTP " + std::to_string(status) + "：" +
                                 text::left_chars(detail, ERROR_DETAIL_CHARS).toStdString());
        }
        reply = read_up_to(*response, MAX_PAGE_BYTES);
    } catch (const net::HttpError& error) {
        throw as_search_error(error);
    }
    try {
        return json::parse(QString::fromUtf8(reply).toStdString());
    } catch (const std::exception&) {
        throw WebSearchError("搜索服务返回了无效 JSON");
    }
}

}  // namespace pet::chat
