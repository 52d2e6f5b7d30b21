// What the conversation column asks of the chat window it sits in: the
// window owns the current conversation, its timeline and the reply in
// flight; the column owns the list and the choices made in it.
#pragma once

#include <string>

#include <QtCore/QString>

#include "pet/chat/chat_session.h"

namespace pet::chat_windows::modern {

// What the timeline does when the column makes a conversation current.
enum class TimelineChange {
    Keep,    // the list only follows; the timeline already shows it
    Reload,  // rebuild the timeline from the conversation
    Empty,   // clear the timeline and show the empty page
};

class SidebarConversation {
  public:
    virtual ~SidebarConversation() = default;

    virtual std::string character_id() const = 0;
    virtual std::string current_session_id() const = 0;
    virtual void set_current_session(const chat::ChatSession& session, TimelineChange change) = 0;
    // A new conversation with the active provider and the character's
    // system prompt, already saved.
    virtual chat::ChatSession create_session() = 0;
    // Stops a reply in flight, its request forgotten first so that nothing
    // it still sends lands; nothing when idle.
    virtual void stop_reply() = 0;
    // Back to the idle composer and status after the conversation changed.
    virtual void reset_to_ready() = 0;
    // The header's title of the current conversation.
    virtual void set_session_title(const QString& title) = 0;
};

}  // namespace pet::chat_windows::modern
