// The display title of a session, shared by the chat front-ends (session
// list, title label, the rename dialog's first text).
#pragma once

#include <string>

#include "pet/chat/chat_session.h"

namespace pet::chat {

inline constexpr int SHORT_TITLE_MAX_CHARS = 24;

// The custom title when not blank; else the first user message that is not
// blank, its white space collapsed, cut to 24 characters with "…"; else
// "新会话 · HH:MM" of the creation time (local time when `localize_time`
// and the time carries an offset), or "新会话" when that time is unreadable.
std::string short_title(const ChatSession& session, bool localize_time = true);

}  // namespace pet::chat
