// Turns one chat turn into the messages of a request: a system message
// (persona, roleplay guide and scene card, time, the user's memory and
// what recall finds for this message), the trimmed history with send times
// stamped on the user's messages, and the new user text. Nothing it reads
// is changed, and a stamp never reaches a session file.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QtCore/QDateTime>
#include <QtCore/QTimeZone>

#include "pet/base/json_dialect.h"
#include "pet/chat/chat_message.h"
#include "pet/chat/chat_settings.h"
#include "pet/chat/memory_payload.h"

namespace pet::chat {

// Everything of a turn beyond the history and the new text; each member
// may be left out.
struct PromptTurn {
    std::optional<std::string> role_prompt;
    std::optional<QDateTime> now;
    // The memory snapshot of callers without a payload.
    std::string memory_text;
    bool roleplay_enabled = false;
    std::string roleplay_scene;
    std::string roleplay_cast;
    // Replaces `memory_text` and feeds recall.
    std::optional<MemoryPayload> memory;
};

class PromptBuilder {
  public:
    // Without a root no manifest is read. Stored times are shown in `zone`.
    explicit PromptBuilder(std::optional<std::filesystem::path> characters_root = std::nullopt,
                           QTimeZone zone = QTimeZone::systemTimeZone());

    // The role prompt when not blank, else the character's manifest prompt
    // when not blank, else the settings' default; trimmed.
    std::string effective_system_prompt(
        const ChatSettings& settings, const std::string& character_id,
        const std::optional<std::string>& role_prompt = std::nullopt) const;

    // The request messages, each {"role", "content"}; `history` oldest
    // first, without the new user message.
    pet::json::Json build_messages(const ChatSettings& settings, const std::string& character_id,
                                   const std::vector<ChatMessage>& history,
                                   const std::string& user_text,
                                   const PromptTurn& turn = PromptTurn()) const;

    const QTimeZone& zone() const { return zone_; }

  private:
    std::optional<std::filesystem::path> characters_root_;
    QTimeZone zone_;
};

}  // namespace pet::chat
