// The memory input of one chat turn as prompt assembly takes it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QtCore/QDateTime>

#include "pet/base/json_dialect.h"
#include "pet/chat/chat_message.h"

namespace pet::chat {

struct PromptMemory {
    std::string text;
    std::vector<pet::json::Json> entries;
    std::string session_key;
    std::function<void(const std::vector<std::string>&)> note_hits;
};

// (entries, session key, history, user text, now, hit callback) → the
// recall section or empty.
using TurnRecall =
    std::function<std::string(const std::vector<pet::json::Json>&, const std::string&,
                              const std::vector<ChatMessage>&, const std::string&, const QDateTime&,
                              const std::function<void(const std::vector<std::string>&)>&)>;

}  // namespace pet::chat
