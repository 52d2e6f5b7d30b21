// The chat window's side as the conversation column sees it, over a real
// session store, with what it was told; shared by the column's tests and
// its benchmark.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QtCore/QString>

#include "pet/chat/session_store.h"
#include "pet/chat_windows/chat_sidebar.h"

namespace pet::chat_windows::modern {

inline chat::ChatMessage said(const char* role, const std::string& text) {
    chat::ChatMessage message;
    message.role = role;
    message.content = text;
    return message;
}

class FakeConversation final : public SidebarConversation {
  public:
    static constexpr char CHARACTER[] = "ava";

    explicit FakeConversation(chat::SessionStore& store) : store_(store) {}

    std::optional<chat::ChatSession> current;
    bool replying = false;
    int stops = 0;
    int resets = 0;
    std::vector<TimelineChange> changes;
    QString title;

    std::string character_id() const override { return CHARACTER; }
    std::string current_session_id() const override {
        return current ? current->session_id : std::string();
    }
    void set_current_session(const chat::ChatSession& session, TimelineChange change) override {
        current = session;
        changes.push_back(change);
    }
    chat::ChatSession create_session() override {
        chat::ChatSession session = store_.create(CHARACTER, "openai-main", "你好");
        store_.save(session);
        return session;
    }
    void stop_reply() override {
        if (replying) {
            replying = false;
            ++stops;
        }
    }
    void reset_to_ready() override { ++resets; }
    void set_session_title(const QString& text) override { title = text; }

  private:
    chat::SessionStore& store_;
};

}  // namespace pet::chat_windows::modern
