#include "pet/chat/response_holder.h"

namespace pet::chat {

void close_quietly(net::HttpResponse& response) {
    try {
        response.close();
    } catch (...) {
        // Closing only ends the exchange; nothing to report.
    }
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
