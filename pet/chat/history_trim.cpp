#include "pet/chat/history_trim.h"

#include <algorithm>

#include "pet/chat/utf8_chars.h"

namespace pet::chat {

std::vector<ChatMessage> trim_history(const std::vector<ChatMessage>& history,
                                      long long message_limit, long long char_limit) {
    const long long char_budget = std::max(char_limit, HISTORY_MIN_CHAR_LIMIT);
    const long long message_budget = std::max(message_limit, HISTORY_MIN_MESSAGE_LIMIT);
    std::vector<ChatMessage> kept;
    long long used = 0;
    for (auto it = history.rbegin(); it != history.rend(); ++it) {
        const long long length = utf8_char_count(it->content);
        if (kept.empty() && length > char_budget) {
            ChatMessage tail;
            tail.role = it->role;
            tail.created_at = it->created_at;
            tail.message_id = it->message_id;
            tail.content = utf8_last_chars(it->content, char_budget);
            kept.push_back(std::move(tail));
            break;
        }
        if (!kept.empty() && (static_cast<long long>(kept.size()) >= message_budget ||
                              used + length > char_budget)) {
            break;
        }
        kept.push_back(*it);
        used += length;
    }
    std::reverse(kept.begin(), kept.end());
    return kept;
}

}  // namespace pet::chat
