#include "pet/chat_windows/chat_window_conversation.h"

#include <QtWidgets/QLabel>

#include "pet/chat/session_store.h"
#include "pet/chat_windows/chat_timeline.h"

namespace pet::chat_windows::modern {

std::string ChatWindow::Conversation::character_id() const {
    return window_.character_id_.toStdString();
}

std::string ChatWindow::Conversation::current_session_id() const {
    return window_.session_.session_id;
}

void ChatWindow::Conversation::set_current_session(const chat::ChatSession& session,
                                                   TimelineChange change) {
    window_.session_ = session;
    switch (change) {
        case TimelineChange::Keep:
            break;
        case TimelineChange::Reload:
            window_.load_timeline();
            break;
        case TimelineChange::Empty:
            window_.timeline_->load({});
            window_.update_conversation_height();
            break;
    }
}

chat::ChatSession ChatWindow::Conversation::create_session() {
    const std::string character = character_id();
    chat::ChatSession session = window_.store_->create(
        character, window_.settings_.active_provider,
        window_.builder_.effective_system_prompt(window_.settings_, character));
    window_.store_->save(session);
    return session;
}

void ChatWindow::Conversation::stop_reply() {
    window_.abandon_turn();
}

void ChatWindow::Conversation::reset_to_ready() {
    window_.reset_ready();
}

void ChatWindow::Conversation::set_session_title(const QString& title) {
    window_.title_label_->setText(title);
}

}  // namespace pet::chat_windows::modern
