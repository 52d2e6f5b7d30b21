// One message of a chat session as session files keep it, with the
// tolerant reading of its JSON form.
#pragma once

#include <string>
#include <vector>

#include "pet/base/json_dialect.h"

namespace pet::chat {

using pet::json::Json;

// Now in UTC, ISO 8601 with microseconds and "+00:00".
std::string utc_now();
// 32 lowercase hexadecimal digits of a random UUID.
std::string new_record_id();

struct ChatMessage {
    std::string role;  // "user" or "assistant" in sessions
    std::string content;
    std::string created_at = utc_now();
    std::string message_id = new_record_id();
    std::string reasoning;
    std::vector<std::string> activity;

    // role, content, created_at, message_id, then reasoning and activity
    // only when they hold something.
    Json to_dict() const;
    // Every key optional; never fails.
    static ChatMessage from_dict(const Json& value);
};

}  // namespace pet::chat
