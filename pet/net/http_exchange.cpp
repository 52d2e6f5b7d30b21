#include "pet/net/http_exchange.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include "pet/net/network_thread.h"
#include "pet/net/redirects.h"
#include "pet/net/tls_config.h"

namespace pet::net {

// What the next hop sends; changed by redirects.
struct HttpHop {
    QUrl url;
    QByteArray method;
    HttpHeaders headers;
    QByteArray body;
    bool verify_tls = true;
    bool carries_authorization = false;
    AddressPolicy address_policy;
    // How the body ended, kept until the reader has drained what is left.
    bool reply_finished = false;
    std::optional<HttpFailure> outcome;
};

namespace {

using Exchange = std::shared_ptr<HttpExchange>;
using HopPtr = std::shared_ptr<HttpHop>;

bool is_proxy_error(QNetworkReply::NetworkError error) {
    return error >= QNetworkReply::ProxyConnectionRefusedError &&
           error <= QNetworkReply::UnknownProxyError;
}

// Statuses that Qt reports as errors are still responses with a body.
bool is_status_error(QNetworkReply::NetworkError error) {
    // Qt names a 400 an invalid protocol operation.
    return error == QNetworkReply::ProtocolInvalidOperationError ||
           (error >= QNetworkReply::ContentAccessDenied &&
            error <= QNetworkReply::UnknownContentError) ||
           (error >= QNetworkReply::InternalServerError &&
            error <= QNetworkReply::UnknownServerError);
}

HttpError::Kind kind_before_head(QNetworkReply::NetworkError error) {
    switch (error) {
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::HostNotFoundError:
        case QNetworkReply::SslHandshakeFailedError:
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::NetworkSessionFailedError:
            return HttpError::Kind::Connection;
        case QNetworkReply::TimeoutError:
            return HttpError::Kind::Timeout;
        default:
            return is_proxy_error(error) ? HttpError::Kind::Connection : HttpError::Kind::Io;
    }
}

void drop_reply(const Exchange& exchange) {
    if (QNetworkReply* reply = exchange->reply) {
        exchange->reply = nullptr;
        QObject::disconnect(reply, nullptr, nullptr, nullptr);
        reply->abort();
        reply->deleteLater();
    }
}

void release_now(const Exchange& exchange) {
    drop_reply(exchange);
    if (exchange->network != nullptr) {
        exchange->network->deleteLater();
        exchange->network = nullptr;
    }
}

void fail_now(const Exchange& exchange, HttpFailure error) {
    {
        std::lock_guard lock(exchange->mutex);
        if (!exchange->failure && !exchange->ended) {
            exchange->failure = std::move(error);
        }
    }
    exchange->changed.notify_all();
    release_now(exchange);
}

// Moves body bytes from the connection to the reader, up to the cap; at the
// end of a drained body tells the reader how it ended.
void pump(const Exchange& exchange, const HopPtr& hop) {
    QNetworkReply* reply = exchange->reply;
    if (reply == nullptr) {
        return;
    }
    bool done = false;
    {
        std::lock_guard lock(exchange->mutex);
        while (exchange->body.size() < BODY_BUFFER_CAP && reply->bytesAvailable() > 0) {
            exchange->body += reply->read(BODY_BUFFER_CAP - exchange->body.size());
        }
        exchange->held_back = reply->bytesAvailable() > 0;
        done = hop->reply_finished && !exchange->held_back;
        if (done) {
            if (hop->outcome) {
                exchange->failure = hop->outcome;
            } else {
                exchange->ended = true;
            }
        }
    }
    exchange->changed.notify_all();
    if (done) {
        release_now(exchange);
    }
}

void send_hop(const Exchange& exchange, const HopPtr& hop);

// The head arrived: follow a redirect, or let the reader see the response.
// False when a new hop was sent instead.
bool take_head(const Exchange& exchange, const HopPtr& hop) {
    QNetworkReply* reply = exchange->reply;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const RedirectStep step = next_redirect(status, reply->rawHeader("Location"), hop->url,
                                            hop->method, hop->carries_authorization);
    if (step.follow) {
        if (++exchange->redirects > MAX_REDIRECTS) {
            fail_now(exchange, HttpFailure{HttpError::Kind::Io, "重定向次数过多"});
            return false;
        }
        drop_reply(exchange);
        hop->url = step.url;
        hop->method = step.method;
        if (step.drop_body) {
            hop->body.clear();
            std::erase_if(hop->headers, [](const auto& header) {
                const QByteArray name = header.first.toLower();
                return name == "content-type" || name == "content-length";
            });
        }
        send_hop(exchange, hop);
        return false;
    }
    {
        std::lock_guard lock(exchange->mutex);
        exchange->status = status;
        for (const auto& [name, value] : reply->rawHeaderPairs()) {
            exchange->headers.emplace_back(name.toLower(), value);
        }
        exchange->head_ready = true;
    }
    exchange->changed.notify_all();
    return true;
}

bool head_taken(const Exchange& exchange) {
    std::lock_guard lock(exchange->mutex);
    return exchange->head_ready;
}

void on_head(const Exchange& exchange, const HopPtr& hop) {
    if (exchange->reply == nullptr || head_taken(exchange) ||
        exchange->reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 0) {
        return;
    }
    take_head(exchange, hop);
}

void on_finished(const Exchange& exchange, const HopPtr& hop) {
    QNetworkReply* reply = exchange->reply;
    if (reply == nullptr) {
        return;
    }
    const QNetworkReply::NetworkError error = reply->error();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (!head_taken(exchange)) {
        if (status != 0 && (error == QNetworkReply::NoError || is_status_error(error))) {
            if (!take_head(exchange, hop)) {
                return;
            }
        } else if (exchange->via_proxy && !exchange->fell_back &&
                   kind_before_head(error) == HttpError::Kind::Connection) {
            // The system proxy could not be reached (Qt names a refused proxy
            // a refused connection): go direct.
            exchange->fell_back = true;
            drop_reply(exchange);
            send_hop(exchange, hop);
            return;
        } else {
            fail_now(exchange,
                     HttpFailure{kind_before_head(error), reply->errorString().toStdString()});
            return;
        }
    }
    hop->reply_finished = true;
    if (error != QNetworkReply::NoError && !is_status_error(error)) {
        hop->outcome = HttpFailure{HttpError::Kind::Io, reply->errorString().toStdString()};
    }
    pump(exchange, hop);
}

QNetworkProxy proxy_for(const Exchange& exchange, const QUrl& url) {
    if (exchange->fell_back) {
        return QNetworkProxy(QNetworkProxy::NoProxy);
    }
    const QList<QNetworkProxy> proxies =
        QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(url));
    for (const QNetworkProxy& proxy : proxies) {
        if (proxy.type() == QNetworkProxy::HttpProxy ||
            proxy.type() == QNetworkProxy::Socks5Proxy) {
            return proxy;
        }
        if (proxy.type() == QNetworkProxy::NoProxy) {
            break;
        }
    }
    return QNetworkProxy(QNetworkProxy::NoProxy);
}

bool exchange_closed(const Exchange& exchange) {
    std::lock_guard lock(exchange->mutex);
    return exchange->closed;
}

// The first address of `addresses` that the hop's policy refuses.
std::optional<QHostAddress> refused_address(const HopPtr& hop,
                                            const QList<QHostAddress>& addresses) {
    for (const QHostAddress& address : addresses) {
        if (!hop->address_policy(address)) {
            return address;
        }
    }
    return std::nullopt;
}

void send_checked_hop(const Exchange& exchange, const HopPtr& hop);

// Without a policy the hop goes out at once; with one its host is resolved
// first and every address checked, so that neither a name nor a redirect
// leads the request where the policy forbids.
void send_hop(const Exchange& exchange, const HopPtr& hop) {
    if (!hop->address_policy) {
        send_checked_hop(exchange, hop);
        return;
    }
    const QString host = hop->url.host();
    const auto decide = [exchange, hop, host](const QList<QHostAddress>& addresses) {
        if (addresses.isEmpty()) {
            fail_now(exchange, HttpFailure{HttpError::Kind::Connection,
                                           "无法解析主机名：" + host.toStdString()});
        } else if (const auto refused = refused_address(hop, addresses)) {
            fail_now(exchange,
                     HttpFailure{HttpError::Kind::Refused,
                                 "不允许访问本机或内网地址：" + refused->toString().toStdString()});
        } else {
            send_checked_hop(exchange, hop);
        }
    };
    const QHostAddress literal(host);
    if (!literal.isNull()) {
        decide({literal});
        return;
    }
    QHostInfo::lookupHost(
        host, network_thread_context(), [exchange, decide](const QHostInfo& info) {
            if (exchange_closed(exchange)) {
                return;
            }
            decide(info.error() == QHostInfo::NoError ? info.addresses() : QList<QHostAddress>{});
        });
}

void send_checked_hop(const Exchange& exchange, const HopPtr& hop) {
    if (exchange->network == nullptr) {
        // A child of the thread's context, so that a request still open
        // when the application goes is freed with it.
        exchange->network = new QNetworkAccessManager(network_thread_context());
    }
    hop->reply_finished = false;
    hop->outcome.reset();
    const QNetworkProxy proxy = proxy_for(exchange, hop->url);
    exchange->via_proxy = proxy.type() != QNetworkProxy::NoProxy;
    exchange->network->setProxy(proxy);

    QNetworkRequest request(hop->url);
    // Uncompressed unless asked: a proxy or server that compresses an event
    // stream tends to hold its pieces back until a block is full.
    request.setRawHeader("Accept-Encoding", "identity");
    for (const auto& [name, value] : hop->headers) {
        request.setRawHeader(name, value);
    }
    // HTTP/1.1: a connection carries one streamed answer, which gains
    // nothing from HTTP/2.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // Redirects are followed here, where the credential rule is kept.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    if (hop->url.scheme() == "https") {
        request.setSslConfiguration(tls_configuration(hop->verify_tls));
    }
    QNetworkReply* reply = exchange->network->sendCustomRequest(request, hop->method, hop->body);
    // A reader that falls behind holds the sender back instead of letting
    // the body pile up in memory.
    reply->setReadBufferSize(BODY_BUFFER_CAP);
    exchange->reply = reply;
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply,
                     [exchange, hop] { on_head(exchange, hop); });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [exchange, hop] {
        if (head_taken(exchange)) {
            pump(exchange, hop);
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, reply,
                     [exchange, hop] { on_finished(exchange, hop); });
    // Only the end of the network thread deletes a reply behind our back
    // (we disconnect before we delete one): its reader must not wait out
    // its time-out.
    QObject::connect(reply, &QObject::destroyed, [exchange] {
        exchange->reply = nullptr;
        exchange->network = nullptr;
        {
            std::lock_guard lock(exchange->mutex);
            if (!exchange->failure && !exchange->ended) {
                exchange->failure = HttpFailure{HttpError::Kind::Io, "网络模块已停止"};
            }
        }
        exchange->changed.notify_all();
    });
}

}  // namespace

bool start_exchange(const Exchange& exchange, const HttpRequest& request) {
    auto hop = std::make_shared<HttpHop>();
    exchange->hop = hop;
    hop->url = QUrl(QString::fromStdString(request.url));
    hop->method = request.method;
    hop->headers = request.headers;
    hop->body = request.body;
    hop->verify_tls = request.verify_tls;
    hop->address_policy = request.address_policy;
    for (const auto& [name, value] : request.headers) {
        hop->carries_authorization |= name.toLower() == "authorization";
    }
    return post_to_network_thread([exchange, hop] {
        {
            std::lock_guard lock(exchange->mutex);
            if (exchange->closed) {
                return;
            }
        }
        send_hop(exchange, hop);
    });
}

void resume_exchange(const Exchange& exchange) {
    // readyRead does not come again for bytes already waiting.
    post_to_network_thread([exchange] {
        if (exchange->hop) {
            pump(exchange, exchange->hop);
        }
    });
}

void release_exchange(const Exchange& exchange) {
    post_to_network_thread([exchange] { release_now(exchange); });
}

}  // namespace pet::net
