#include "pet/net/http_fetch.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace pet::net {

QJsonDocument fetch_json(const std::string& url_text, const FetchOptions& options) {
    const QUrl url(QString::fromStdString(url_text));
    if (!url.isValid() || (url.scheme() != "https" && url.scheme() != "http")) {
        throw FetchError("网络连接失败：服务地址无效");
    }
    QNetworkAccessManager network;
    QNetworkRequest request(url);
    request.setRawHeader("Accept", "application/json");
    for (const auto& [name, value] : options.headers) {
        request.setRawHeader(name, value);
    }
    request.setTransferTimeout(options.timeout_ms);
    if (!options.verify_tls) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.setPeerVerifyMode(QSslSocket::VerifyNone);
        request.setSslConfiguration(ssl);
    }
    std::unique_ptr<QNetworkReply> reply(network.get(request));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Quit must not wait out a slow server.
    QTimer cancel_poll;
    bool cancelled = false;
    if (options.cancel != nullptr) {
        QObject::connect(&cancel_poll, &QTimer::timeout, &loop, [&] {
            if (options.cancel->load()) {
                cancelled = true;
                reply->abort();
            }
        });
        cancel_poll.start(50);
    }
    if (!reply->isFinished() && !(options.cancel != nullptr && options.cancel->load())) {
        loop.exec();
    }
    if (cancelled || (options.cancel != nullptr && options.cancel->load())) {
        throw FetchError("已取消");
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError error = reply->error();
    if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError) {
        throw FetchError("请求超时");
    }
    if (status != 0 && (status < 200 || status >= 300)) {
        throw FetchError("服务器返回 HTTP " + std::to_string(status));
    }
    if (error != QNetworkReply::NoError) {
        // The error text names the address at most; headers never reach it.
        throw FetchError("网络连接失败：" + reply->errorString().toStdString());
    }
    QJsonParseError parse{};
    QJsonDocument document = QJsonDocument::fromJson(reply->readAll(), &parse);
    if (parse.error != QJsonParseError::NoError) {
        throw FetchError("返回数据无效");
    }
    return document;
}

}  // namespace pet::net
