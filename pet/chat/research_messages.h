// What the web research loop reads from and writes into the request
// messages: the plain text of a message, the short dialogue the planner
// sees, and the answer request's system message with the notes added.
#pragma once

#include <string>

#include "pet/base/json_dialect.h"

namespace pet::chat {

// User and assistant messages the planner sees at most, and characters kept
// of each (the last ones).
inline constexpr std::size_t PLANNER_DIALOGUE_MESSAGES = 6;
inline constexpr qsizetype PLANNER_MESSAGE_CHARS = 2000;

// A content's text: a text as it is; of a list of parts the texts, and
// "[图片]" for each image, one a line; anything else as text.
std::string text_of(const pet::json::Json& content);

// The last user and assistant messages with text, as plain-text messages,
// starting with a user message (possibly none).
pet::json::Json recent_dialogue(const pet::json::Json& messages);

// A copy of the messages whose system message ends with the notes' context
// block (`context` filled in already); a new system message in front when
// the first is none or holds no plain text.
pet::json::Json inject_search_context(const pet::json::Json& messages, const std::string& context);

}  // namespace pet::chat
