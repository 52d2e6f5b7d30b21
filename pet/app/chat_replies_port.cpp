#include "pet/app/chat_replies_port.h"

#include <memory>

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

}  // namespace pet::app
