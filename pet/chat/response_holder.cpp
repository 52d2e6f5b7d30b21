#include "pet/chat/response_holder.h"

namespace pet::chat {

void close_quietly(net::HttpResponse& response) {
    try {
        response.close();
    } catch (...) {
        // Closing only ends the exchange; nothing to report.
    }
}

QByteArray read_up_to(net::HttpResponse& response, qsizetype max_bytes) {
    QByteArray body;
    while (body.size() < max_bytes) {
        const QByteArray piece = response.read(max_bytes - body.size());
        if (piece.isEmpty()) {
            break;
        }
        body.append(piece);
    }
    return body;
}

void ResponseHolder::add(const std::shared_ptr<net::HttpResponse>& response) {
    bool closed = false;
    {
        std::lock_guard guard(lock_);
        responses_.push_back(response);
        closed = closed_;
    }
    if (closed) {
        close_quietly(*response);
    }
}

void ResponseHolder::close_all() {
    std::vector<std::shared_ptr<net::HttpResponse>> open;
    {
        std::lock_guard guard(lock_);
        closed_ = true;
        open = responses_;
    }
    for (const auto& response : open) {
        close_quietly(*response);
    }
}

}  // namespace pet::chat
