// What a chat front end adds around a request: the character's persona,
// roleplay values and memory in the request, the earlier turns of the
// session it continues as history, each finished turn kept in that session,
// and the silent memory extraction after each reply.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pet/base/json_dialect.h"
#include "pet/chat/chat_message.h"
#include "pet/chat/chat_provider.h"
#include "pet/chat/chat_service.h"
#include "pet/chat/chat_settings.h"
#include "pet/chat/prompt_builder.h"
#include "pet/chat/session_store.h"
#include "pet/config/config.h"

namespace pet::chat_windows {

// What a turn adds from the pet's settings: the roleplay values and, with
// chat memory on, the memory of `memory_file`.
pet::chat::PromptTurn prompt_turn_for(const pet::json::Json& settings,
                                      const std::filesystem::path& memory_file);
// The extraction after each reply, its gates read from `settings` at every
// turn.
pet::chat::MemoryExtractHook memory_extract_hook_for(std::function<pet::json::Json()> settings,
                                                     std::filesystem::path memory_file);

class ChatTurnContext {
  public:
    // Continues the character's newest session, unless `new_session`.
    ChatTurnContext(const pet::Config& config, pet::chat::ChatSettings settings,
                    bool new_session = false);

    // The request messages for the user's new text.
    pet::json::Json messages_for(const std::string& user_text) const;
    // Adds the finished turn to the history and to the session (the first
    // turn of a new session creates it).
    void record(const std::string& user_text, const std::string& reply);
    // Schedules an extraction for the character's memory.json after a reply.
    pet::chat::MemoryExtractHook extract_hook() const;
    // Before exit: the running extractions get `seconds` to end on their
    // own, then are cancelled within a further bound; pending recall hits
    // are written.
    static bool finish_memory_work(double seconds);

    const std::filesystem::path& memory_file() const { return memory_file_; }
    const std::vector<pet::chat::ChatMessage>& history() const { return history_; }

  private:
    const pet::Config& config_;
    pet::chat::ChatSettings settings_;
    std::string character_;
    std::filesystem::path memory_file_;
    pet::chat::PromptBuilder builder_;
    std::vector<pet::chat::ChatMessage> history_;
    pet::chat::SessionStore store_;
    std::optional<pet::chat::ChatSession> session_;
    bool new_session_;
};

}  // namespace pet::chat_windows
