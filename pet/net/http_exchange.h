// One request in flight: what the network thread has learnt of it, under a
// lock, for the worker thread that waits on it. The Qt objects behind it are
// touched on the network thread only.
#pragma once

#include <QByteArray>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "pet/net/http_stream.h"

class QNetworkAccessManager;
class QNetworkReply;

namespace pet::net {

struct HttpHop;

// Body bytes held for the reader before the network thread stops taking
// more from the connection.
inline constexpr qsizetype BODY_BUFFER_CAP = 1024 * 1024;

// A failure as plain values: an HttpError shares its text between copies
// without a lock the thread sanitizer sees, so each thread makes its own.
struct HttpFailure {
    HttpError::Kind kind;
    std::string reason;
    HttpError error() const { return HttpError(kind, reason); }
};

struct HttpExchange {
    std::mutex mutex;
    std::condition_variable changed;

    bool head_ready = false;
    int status = 0;
    HttpHeaders headers;  // lower-case names
    QByteArray body;
    bool ended = false;
    std::optional<HttpFailure> failure;
    bool closed = false;
    // The network thread left bytes in the connection because `body` was full.
    bool held_back = false;

    // Network thread only.
    QNetworkAccessManager* network = nullptr;
    QNetworkReply* reply = nullptr;
    bool via_proxy = false;
    bool fell_back = false;
    int redirects = 0;
    std::shared_ptr<HttpHop> hop;
};

// Starts `request` on the network thread; the exchange reports its head,
// body and end. False when no network thread can run (no application).
bool start_exchange(const std::shared_ptr<HttpExchange>& exchange, const HttpRequest& request);

// Takes more body bytes from the connection after the reader made room.
void resume_exchange(const std::shared_ptr<HttpExchange>& exchange);

// Aborts the connection and frees its Qt objects, on the network thread.
void release_exchange(const std::shared_ptr<HttpExchange>& exchange);

}  // namespace pet::net
