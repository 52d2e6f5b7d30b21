#include "pet/net/http_fetch.h"

#include <QUrl>

#include <algorithm>

#include "pet/net/http_stream.h"

namespace pet::net {

QJsonDocument fetch_json(const std::string& url_text, const FetchOptions& options) {
    const QUrl url(QString::fromStdString(url_text));
    if (!url.isValid() || (url.scheme() != "https" && url.scheme() != "http")) {
        throw FetchError("网络连接失败：服务地址无效");
    }
    HttpRequest request;
    request.url = url_text;
    const bool own_accept =
        std::any_of(options.headers.begin(), options.headers.end(), [](const auto& header) {
            return header.first.compare("Accept", Qt::CaseInsensitive) == 0;
        });
    if (!own_accept) {
        request.headers.push_back({"Accept", "application/json"});
    }
    for (const auto& header : options.headers) {
        request.headers.push_back(header);
    }
    request.verify_tls = options.verify_tls;
    request.connect_timeout_ms = options.timeout_ms;
    request.read_timeout_ms = options.timeout_ms;
    request.cancel = options.cancel;
    QByteArray body;
    try {
        const std::shared_ptr<HttpResponse> response = open(request);
        if (response->status() < 200 || response->status() >= 300) {
            throw FetchError("服务器返回 HTTP " + std::to_string(response->status()),
                             response->status());
        }
        for (QByteArray piece = response->read(65536); !piece.isEmpty();
             piece = response->read(65536)) {
            body += piece;
            if (options.max_body_bytes > 0 && body.size() > options.max_body_bytes) {
                throw FetchError("返回数据无效");
            }
        }
    } catch (const HttpError& error) {
        switch (error.kind()) {
            case HttpError::Kind::Closed:
                throw FetchError("已取消");
            case HttpError::Kind::Timeout:
                throw FetchError("请求超时");
            case HttpError::Kind::Connection:
            case HttpError::Kind::Io:
            case HttpError::Kind::Refused:
                // The reason names the address at most; headers never reach it.
                throw FetchError(std::string("网络连接失败：") + error.what());
        }
    }
    QJsonParseError parse{};
    QJsonDocument document = QJsonDocument::fromJson(body, &parse);
    if (parse.error != QJsonParseError::NoError) {
        throw FetchError("返回数据无效");
    }
    return document;
}

}  // namespace pet::net
