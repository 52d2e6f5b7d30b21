// The chat window as its conversation column sees it: the current
// conversation, its timeline and the reply in flight stay the window's.
#pragma once

#include "pet/chat_windows/chat_window.h"
#include "pet/chat_windows/sidebar_conversation.h"

namespace pet::chat_windows::modern {

class ChatWindow::Conversation final : public SidebarConversation {
  public:
    explicit Conversation(ChatWindow& window) : window_(window) {}

    std::string character_id() const override;
    std::string current_session_id() const override;
    void set_current_session(const chat::ChatSession& session, TimelineChange change) override;
    chat::ChatSession create_session() override;
    void stop_reply() override;
    void reset_to_ready() override;
    void set_session_title(const QString& title) override;

  private:
    ChatWindow& window_;
};

}  // namespace pet::chat_windows::modern
