// The recall section of one outgoing message, with what each conversation
// has already been shown: a process-wide table of seen entry keys per
// (memory file, conversation), bounded to the 128 pairs stored last.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include <QtCore/QDateTime>

#include "pet/base/json_dialect.h"
#include "pet/chat/chat_message.h"

namespace pet::chat {

inline constexpr std::size_t SEEN_TABLE_SIZE = 128;

// Called with the ids of the injected entries (possibly none, which still
// lets the store run its periodic archive sweep).
using HitCallback = std::function<void(const std::vector<std::string>& ids)>;

// The conversation's identity: the first message's id, else its creation
// time, else empty.
std::string history_key(const std::vector<ChatMessage>& history);

// Empty for a blank text. An empty history starts a conversation anew and
// forgets what every conversation of this memory (`session_key`) was
// shown. An exception from `on_hits` is swallowed.
std::string augment_for_turn(const std::vector<pet::json::Json>& entries,
                             const std::string& session_key,
                             const std::vector<ChatMessage>& history, const std::string& user_text,
                             const QDateTime& now = QDateTime::currentDateTime(),
                             const HitCallback& on_hits = {});

// What the table holds for one conversation (empty when nothing).
std::set<std::string> seen_keys(const std::string& session_key, const std::string& history_key);

}  // namespace pet::chat
