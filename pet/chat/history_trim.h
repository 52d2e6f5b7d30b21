// Which earlier messages of a conversation go with a request: the newest
// ones that fit a message count and a character budget.
#pragma once

#include <vector>

#include "pet/chat/chat_message.h"

namespace pet::chat {

inline constexpr long long HISTORY_MIN_CHAR_LIMIT = 100;
inline constexpr long long HISTORY_MIN_MESSAGE_LIMIT = 1;

// The newest messages, oldest first, within `message_limit` (at least 1)
// and `char_limit` code points of stored content (at least 100). The newest
// message always goes: when it alone is too long, only its tail does, and
// nothing older.
std::vector<ChatMessage> trim_history(const std::vector<ChatMessage>& history,
                                      long long message_limit, long long char_limit);

}  // namespace pet::chat
