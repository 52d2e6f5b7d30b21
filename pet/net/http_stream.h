// The program's one HTTP layer: a request opened on a worker thread whose
// body is read piece by piece as it arrives. Every call blocks its caller
// (never the GUI thread); only `close` may come from another thread, and it
// ends a blocked read at once, which is how a chat request is stopped.
#pragma once

#include <QByteArray>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "pet/net/address_policy.h"

namespace pet::net {

using HttpHeaders = std::vector<std::pair<QByteArray, QByteArray>>;

struct HttpRequest {
    QByteArray method = "GET";
    std::string url;  // http or https only
    HttpHeaders headers;
    QByteArray body;
    // Off only where the user chose to skip the certificate check.
    bool verify_tls = true;
    // Bounds the connection and the response head.
    int connect_timeout_ms = 10000;
    // Bounds each wait for more body bytes.
    int read_timeout_ms = 10000;
    // Setting it ends a pending `open` or a blocked `read` soon (HttpError
    // Closed).
    const std::atomic<bool>* cancel = nullptr;
    // When set, the host of each hop is resolved first and the hop fails
    // (HttpError Refused) unless every address it resolves to passes.
    AddressPolicy address_policy;
};

class HttpError : public std::runtime_error {
  public:
    enum class Kind {
        Connection,  // name lookup, refused, TLS, proxy: nothing was exchanged
        Timeout,     // connect or a read waited longer than its bound
        Io,          // the exchange broke off midway, or a bad address
        Closed,      // `close` was called
        Refused,     // the request's address policy refused a hop's address
    };
    HttpError(Kind kind, const std::string& reason) : std::runtime_error(reason), kind_(kind) {}
    Kind kind() const { return kind_; }

  private:
    Kind kind_;
};

// An open response; HTTP error statuses are responses too (their body holds
// the service's reason).
class HttpResponse {
  public:
    virtual ~HttpResponse() = default;
    virtual int status() const = 0;
    // Lower-case names.
    virtual QByteArray header(const QByteArray& name) const = 0;
    // Up to `max_bytes` of the body: blocks until some bytes arrive; empty at
    // the end of the body. Throws HttpError (Closed after `close`).
    virtual QByteArray read(qsizetype max_bytes) = 0;
    // Any thread, any number of times.
    virtual void close() = 0;
};

// Connects, sends and waits for the response head. A request that carries
// `Authorization` follows no redirect to another scheme, host or port (the
// key stays with the origin it was meant for). Throws HttpError.
std::shared_ptr<HttpResponse> open(const HttpRequest& request);

}  // namespace pet::net
