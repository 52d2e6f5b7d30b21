#include "tests/support/fake_chat_provider.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QObject>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <chrono>

namespace pet::test {
namespace {

// A self-signed identity for 127.0.0.1 valid for a hundred years; it
// proves nothing, which is what the TLS tests need.
const char* const SELF_SIGNED_CERTIFICATE = R"(-----BEGIN CERTIFICATE-----
MIIBkDCCATagAwIBAgIUGI9AI1Q0IS6o4jiCEYMqnwvEgmUwCgYIKoZIzj0EAwIw
FDESMBAGA1UEAwwJMTI3LjAuMC4xMCAXDTI2MTIxNzExNDk1M1oYDzIxMjYxMTIz
MTE0OTUzWjAUMRIwEAYDVQQDDAkxMjcuMC4wLjEwWTATBgcqhkjOPQIBBggqhkjO
PQMBBwNCAAQf2iKgcpqLxGrqwU+rfrrj7e/IKYpCTy0HhDua6AQXLOabfdmwLMG5
Xo6GBoxRWlxIGTx8pnrBmneKjpwH14qio2QwYjAdBgNVHQ4EFgQULNPpl2gNeYCQ
BVNtUGO7z5opkaswHwYDVR0jBBgwFoAULNPpl2gNeYCQBVNtUGO7z5opkaswDwYD
VR0TAQH/BAUwAwEB/zAPBgNVHREECDAGhwR/AAABMAoGCCqGSM49BAMCA0gAMEUC
IQDptqMGuxzaKzttiHUSM4DY8ykDWScQqBoRJPIB12yGaQIgQpkUkIwPQcoXtkMA
Msg9kBIZY10CnB6zA0NemgggiYI=
-----END CERTIFICATE-----
)";
const char* const SELF_SIGNED_KEY = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgdOaVJ6RoT61jGtpw
KJrDS2rp4P0Tb78iqu8QFaDL2IyhRANCAAQf2iKgcpqLxGrqwU+rfrrj7e/IKYpC
Ty0HhDua6AQXLOabfdmwLMG5Xo6GBoxRWlxIGTx8pnrBmneKjpwH14qi
-----END PRIVATE KEY-----
)";

QTcpServer* make_server(FakeTransport transport, QObject* parent) {
    if (transport == FakeTransport::Plain) {
        return new QTcpServer(parent);
    }
    auto* server = new QSslServer(parent);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate(SELF_SIGNED_CERTIFICATE, QSsl::Pem));
    tls.setPrivateKey(QSslKey(SELF_SIGNED_KEY, QSsl::Ec, QSsl::Pem));
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    server->setSslConfiguration(tls);
    return server;
}

QByteArray reason_phrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 303:
            return "See Other";
        case 307:
            return "Temporary Redirect";
        case 308:
            return "Permanent Redirect";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 429:
            return "Too Many Requests";
        case 500:
            return "Internal Server Error";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

// One accepted connection: reads one request, then plays its reply.
class Connection : public QObject {
  public:
    Connection(QTcpSocket* socket, FakeChatProvider* owner, QObject* parent)
        : QObject(parent), socket_(socket), owner_(owner) {
        socket_->setParent(this);
        // Each chunk must leave at once, not wait for a delayed ACK.
        socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        owner_->connection_opened();
        QObject::connect(socket_, &QTcpSocket::readyRead, this, [this] { on_ready_read(); });
        QObject::connect(socket_, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    }
    ~Connection() override { owner_->connection_closed(); }

  private:
    void on_ready_read() {
        buffer_.append(socket_->readAll());
        if (answered_) {
            return;
        }
        const qsizetype head_end = buffer_.indexOf("\r\n\r\n");
        if (head_end < 0) {
            return;
        }
        FakeRequest request;
        const QList<QByteArray> lines = buffer_.left(head_end).split('\n');
        const QList<QByteArray> request_line = lines.value(0).trimmed().split(' ');
        request.method = request_line.value(0);
        request.path = request_line.value(1);
        qsizetype length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0) {
                continue;
            }
            QByteArray name = line.left(colon).trimmed();
            QByteArray value = line.mid(colon + 1).trimmed();
            if (name.toLower() == "content-length") {
                length = value.toLongLong();
            }
            request.headers.emplace_back(std::move(name), std::move(value));
        }
        const qsizetype body_start = head_end + 4;
        if (buffer_.size() - body_start < length) {
            return;
        }
        request.body = buffer_.mid(body_start, length);
        answered_ = true;
        reply_ = owner_->next_reply(std::move(request), &index_);
        if (reply_.silent) {
            return;
        }
        QTimer::singleShot(reply_.head_delay_ms, this, [this] { send_head(); });
    }

    void send_head() {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(reply_.status) + ' ' +
                          reason_phrase(reply_.status) + "\r\n";
        for (const auto& [name, value] : reply_.headers) {
            head += name + ": " + value + "\r\n";
        }
        qsizetype total = 0;
        for (const FakeChunk& chunk : reply_.chunks) {
            total += chunk.bytes.size();
        }
        switch (reply_.framing) {
            case FakeReply::Framing::Length:
                // A dropped reply promises one byte more than it sends.
                head += "Content-Length: " +
                        QByteArray::number(total + (reply_.end == FakeReply::End::Drop ? 1 : 0)) +
                        "\r\n";
                break;
            case FakeReply::Framing::Chunked:
                head += "Transfer-Encoding: chunked\r\n";
                break;
            case FakeReply::Framing::Close:
                break;
        }
        head += "Connection: close\r\n\r\n";
        socket_->write(head);
        socket_->flush();
        send_chunk(0);
    }

    void send_chunk(std::size_t index) {
        if (index >= reply_.chunks.size()) {
            finish();
            return;
        }
        QTimer::singleShot(reply_.chunks[index].delay_ms, this, [this, index] {
            const QByteArray& bytes = reply_.chunks[index].bytes;
            if (!bytes.isEmpty()) {
                // Taken before the write, so that a client never sees the
                // bytes before their time is known.
                owner_->chunk_sent(index_);
                if (reply_.framing == FakeReply::Framing::Chunked) {
                    socket_->write(QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n");
                } else {
                    socket_->write(bytes);
                }
                socket_->flush();
            }
            send_chunk(index + 1);
        });
    }

    void finish() {
        switch (reply_.end) {
            case FakeReply::End::Stall:
                return;
            case FakeReply::End::Finish:
                if (reply_.framing == FakeReply::Framing::Chunked) {
                    socket_->write("0\r\n\r\n");
                }
                socket_->disconnectFromHost();
                return;
            case FakeReply::End::Drop:
                socket_->disconnectFromHost();
                return;
        }
    }

    QTcpSocket* socket_;
    FakeChatProvider* owner_;
    QByteArray buffer_;
    bool answered_ = false;
    std::size_t index_ = 0;
    FakeReply reply_;
};

}  // namespace

QByteArray sse_data(const QJsonObject& chunk) {
    return "data: " + QJsonDocument(chunk).toJson(QJsonDocument::Compact) + "\n\n";
}

QByteArray sse_delta(const QString& content, const QString& reasoning,
                     const QString& finish_reason) {
    QJsonObject delta;
    if (!reasoning.isEmpty()) {
        delta["reasoning_content"] = reasoning;
    }
    if (!content.isEmpty()) {
        delta["content"] = content;
    }
    QJsonObject choice{{"index", 0}, {"delta", delta}};
    choice["finish_reason"] = finish_reason.isEmpty() ? QJsonValue() : QJsonValue(finish_reason);
    return sse_data(QJsonObject{{"id", "chatcmpl-fake"},
                                {"object", "chat.completion.chunk"},
                                {"choices", QJsonArray{choice}}});
}

QByteArray sse_done() {
    return "data: [DONE]\n\n";
}

FakeReply sse_reply(const std::vector<QByteArray>& pieces, int delay_ms, FakeReply::End end) {
    FakeReply reply;
    reply.headers = {{"Content-Type", "text/event-stream; charset=utf-8"},
                     {"Cache-Control", "no-cache"}};
    reply.framing = FakeReply::Framing::Chunked;
    reply.end = end;
    for (const QByteArray& piece : pieces) {
        reply.chunks.push_back({piece, delay_ms});
    }
    return reply;
}

FakeReply sse_answer(const std::vector<SsePiece>& pieces, const QString& finish_reason,
                     int delay_ms) {
    std::vector<QByteArray> events;
    for (const SsePiece& piece : pieces) {
        events.push_back(sse_delta(piece.content, piece.reasoning));
    }
    events.push_back(sse_delta({}, {}, finish_reason));
    events.push_back(sse_done());
    return sse_reply(events, delay_ms);
}

FakeReply json_reply(const QJsonObject& body, int status) {
    FakeReply reply;
    reply.status = status;
    reply.headers = {{"Content-Type", "application/json"}};
    reply.chunks = {{QJsonDocument(body).toJson(QJsonDocument::Compact), 0}};
    return reply;
}

FakeReply balance_reply(const QJsonArray& entries) {
    return json_reply(QJsonObject{{"is_available", true}, {"balance_infos", entries}});
}

QJsonObject balance_entry(const QString& currency, const QString& total, const QString& topped_up,
                          const QString& granted) {
    return QJsonObject{{"currency", currency},
                       {"total_balance", total},
                       {"topped_up_balance", topped_up},
                       {"granted_balance", granted}};
}

FakeReply completion_reply(const std::vector<FakeToolCall>& calls, const QString& content,
                           const QString& reasoning) {
    QJsonObject message{{"role", "assistant"}, {"content", content}};
    if (!reasoning.isEmpty()) {
        message["reasoning_content"] = reasoning;
    }
    if (!calls.empty()) {
        QJsonArray listed;
        for (const FakeToolCall& call : calls) {
            listed.append(QJsonObject{
                {"id", call.id},
                {"type", "function"},
                {"function", QJsonObject{{"name", call.name}, {"arguments", call.arguments}}}});
        }
        message["tool_calls"] = listed;
    }
    const QString finish_reason = calls.empty() ? "stop" : "tool_calls";
    return json_reply(QJsonObject{
        {"choices", QJsonArray{QJsonObject{
                        {"index", 0}, {"message", message}, {"finish_reason", finish_reason}}}}});
}

FakeReply error_reply(int status, const QString& message) {
    return json_reply(QJsonObject{{"error", QJsonObject{{"message", message}}}}, status);
}

FakeReply redirect_reply(const QByteArray& location, int status) {
    FakeReply reply;
    reply.status = status;
    reply.headers = {{"Location", location}};
    return reply;
}

FakeReply silent_reply() {
    FakeReply reply;
    reply.silent = true;
    return reply;
}

QByteArray FakeRequest::header(const QByteArray& name) const {
    const QByteArray wanted = name.toLower();
    for (const auto& [key, value] : headers) {
        if (key.toLower() == wanted) {
            return value;
        }
    }
    return {};
}

QJsonObject FakeRequest::json() const {
    return QJsonDocument::fromJson(body).object();
}

FakeChatProvider::FakeChatProvider(FakeTransport transport)
    : default_reply_(error_reply(500, "fake provider: no reply was scripted")),
      tls_(transport == FakeTransport::SelfSignedTls) {
    // A thread whose start and join the thread sanitizer sees; everything
    // else crosses under `mutex_`.
    thread_ = std::thread([this, transport] { serve(transport); });
    std::unique_lock lock(mutex_);
    arrived_.wait(lock, [this] { return loop_ != nullptr; });
}

void FakeChatProvider::serve(FakeTransport transport) {
    // First, so that this thread has an event dispatcher for the sockets.
    QEventLoop loop;
    // Owns the server and every connection, so that leaving cuts them.
    QObject owner;
    QTcpServer* server = make_server(transport, &owner);
    server->listen(QHostAddress::LocalHost, 0);
    // A TLS connection becomes pending once its handshake is done.
    QObject::connect(server, &QTcpServer::pendingConnectionAvailable, &owner,
                     [this, server, &owner] {
                         while (QTcpSocket* socket = server->nextPendingConnection()) {
                             new Connection(socket, this, &owner);
                         }
                     });
    {
        std::lock_guard lock(mutex_);
        port_ = server->serverPort();
        loop_ = &loop;
    }
    arrived_.notify_all();
    loop.exec();
}

FakeChatProvider::~FakeChatProvider() {
    {
        std::lock_guard lock(mutex_);
        // A plain event: its hand-over is Qt's own, which the thread
        // sanitizer leaves out as a whole.
        QCoreApplication::postEvent(loop_, new QEvent(QEvent::Quit));
    }
    thread_.join();
}

std::string FakeChatProvider::base_url() const {
    return (tls_ ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_);
}

quint16 FakeChatProvider::port() const {
    return port_;
}

void FakeChatProvider::enqueue(FakeReply reply) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(reply));
}

void FakeChatProvider::set_default_reply(FakeReply reply) {
    std::lock_guard lock(mutex_);
    default_reply_ = std::move(reply);
}

std::vector<FakeRequest> FakeChatProvider::requests() const {
    std::lock_guard lock(mutex_);
    return log_;
}

std::size_t FakeChatProvider::request_count() const {
    std::lock_guard lock(mutex_);
    return log_.size();
}

bool FakeChatProvider::wait_for_requests(std::size_t count, int timeout_ms) const {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                             [&] { return log_.size() >= count; });
}

int FakeChatProvider::open_connections() const {
    std::lock_guard lock(mutex_);
    return open_connections_;
}

std::vector<std::chrono::steady_clock::time_point> FakeChatProvider::chunks_sent(
    std::size_t index) const {
    std::lock_guard lock(mutex_);
    return index < sent_.size() ? sent_[index]
                                : std::vector<std::chrono::steady_clock::time_point>{};
}

void FakeChatProvider::chunk_sent(std::size_t index) {
    std::lock_guard lock(mutex_);
    sent_[index].push_back(std::chrono::steady_clock::now());
}

FakeReply FakeChatProvider::next_reply(FakeRequest request, std::size_t* index) {
    std::lock_guard lock(mutex_);
    *index = log_.size();
    log_.push_back(std::move(request));
    sent_.emplace_back();
    arrived_.notify_all();
    if (queue_.empty()) {
        return default_reply_;
    }
    FakeReply reply = std::move(queue_.front());
    queue_.pop_front();
    return reply;
}

void FakeChatProvider::connection_opened() {
    std::lock_guard lock(mutex_);
    ++open_connections_;
}

void FakeChatProvider::connection_closed() {
    std::lock_guard lock(mutex_);
    --open_connections_;
}

}  // namespace pet::test
