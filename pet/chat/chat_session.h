// One conversation with one character as its session file keeps it.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "pet/chat/chat_message.h"

namespace pet::chat {

// A document that lacks a session's identity (`session_id` or
// `character_id`); the session store treats its file as corrupt.
class NotASession : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct ChatSession {
    std::string session_id;
    std::string character_id;
    std::string provider_id;
    std::string system_prompt;
    std::vector<ChatMessage> messages;
    std::string created_at = utc_now();
    std::string updated_at = utc_now();
    std::string custom_title;  // empty: none
    bool pinned = false;

    // A fresh id, no messages, both times now.
    static ChatSession create(std::string character_id, std::string provider_id,
                              std::string system_prompt);

    // The custom title stands under "title".
    Json to_dict() const;
    // Throws NotASession without `session_id` or `character_id`; every
    // other key is optional and message items that are not objects are
    // skipped.
    static ChatSession from_dict(const Json& value);
};

}  // namespace pet::chat
