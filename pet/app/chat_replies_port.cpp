#include "pet/app/chat_replies_port.h"

#include <memory>

#include "pet/chat/memory_hit_queue.h"

namespace pet::app {

void ChatRepliesPort::subscribe_replies(std::function<void(const std::string&)> listener) {
    remove_reply_listener();
    if (!listener) {
        return;
    }
    listener_ =
        std::make_shared<const std::function<void(const std::string&)>>(std::move(listener));
    chat::ChatService::register_global_finished(listener_);
}

void ChatRepliesPort::remove_reply_listener() {
    if (listener_) {
        chat::ChatService::unregister_global_finished(listener_);
        listener_.reset();
    }
}

void ChatRepliesPort::flush_memory_hits(double budget_s) {
    chat::flush_pending_hits(budget_s);
}

}  // namespace pet::app
