// The open HTTP responses of one chat request, so that another thread can
// close them: closing ends a read blocked on one at once, which is how a
// request is stopped.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "pet/net/http_stream.h"

namespace pet::chat {

// Closes a response, ignoring a failure of the close: the exchange is over
// either way.
void close_quietly(net::HttpResponse& response);

// Closes the response however its reading ends.
struct ClosingGuard {
    std::shared_ptr<net::HttpResponse> response;
    ~ClosingGuard() { close_quietly(*response); }
};

// Reads until the end of the body or `max_bytes`.
QByteArray read_up_to(net::HttpResponse& response, qsizetype max_bytes);

class ResponseHolder {
  public:
    // A response added after `close_all` is closed at once: a stop that
    // came while it was being opened still ends it.
    void add(const std::shared_ptr<net::HttpResponse>& response);
    // Any thread; failures of a close are ignored.
    void close_all();

  private:
    std::mutex lock_;
    std::vector<std::shared_ptr<net::HttpResponse>> responses_;
    bool closed_ = false;
};

}  // namespace pet::chat
