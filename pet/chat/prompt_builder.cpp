#include "pet/chat/prompt_builder.h"

#include <utility>

#include "pet/base/text_chars.h"
#include "pet/chat/character_prompt.h"
#include "pet/chat/history_trim.h"
#include "pet/chat/memory_augment.h"
#include "pet/chat/prompt_time.h"
#include "pet/chat/roleplay_context.h"

namespace pet::chat {

using pet::json::Json;

namespace {

// Appends a blank line and the part, keeping the whole trimmed.
void append_part(std::string& system, const std::string& part) {
    system = text::trimmed(system + "\n\n" + part);
}

}  // namespace

PromptBuilder::PromptBuilder(std::optional<std::filesystem::path> characters_root, QTimeZone zone)
    : characters_root_(std::move(characters_root)), zone_(std::move(zone)) {}

std::string PromptBuilder::effective_system_prompt(
    const ChatSettings& settings, const std::string& character_id,
    const std::optional<std::string>& role_prompt) const {
    if (role_prompt) {
        std::string prompt = text::trimmed(*role_prompt);
        if (!prompt.empty()) {
            return prompt;
        }
    }
    if (characters_root_) {
        std::string prompt = text::trimmed(load_character_prompt(*characters_root_, character_id));
        if (!prompt.empty()) {
            return prompt;
        }
    }
    return text::trimmed(settings.default_system_prompt);
}

Json PromptBuilder::build_messages(const ChatSettings& settings, const std::string& character_id,
                                   const std::vector<ChatMessage>& history,
                                   const std::string& user_text, const PromptTurn& turn) const {
    const QDateTime now = (turn.now ? *turn.now : QDateTime::currentDateTime()).toTimeZone(zone_);

    std::string system = effective_system_prompt(settings, character_id, turn.role_prompt);
    // A guide without a persona would make the model play nobody.
    if (turn.roleplay_enabled && !system.empty()) {
        append_part(system, roleplay_context(turn.roleplay_scene, turn.roleplay_cast));
    }
    append_part(system, time_context(history, now));

    const std::string snapshot = text::trimmed(turn.memory ? turn.memory->text : turn.memory_text);
    if (!snapshot.empty()) {
        system += "\n\n" + snapshot;
    }
    static const MemoryPayload no_memory;
    const MemoryPayload& memory = turn.memory ? *turn.memory : no_memory;
    const std::string recalled = augment_for_turn(memory.entries, memory.session_key, history,
                                                  user_text, now, memory.note_hits);
    if (!recalled.empty()) {
        system += "\n\n" + recalled;
    }

    Json messages = Json::array();
    messages.push_back({{"role", "system"}, {"content", system}});
    for (const ChatMessage& message :
         trim_history(history, settings.history_message_limit, settings.history_char_limit)) {
        messages.push_back({{"role", message.role}, {"content", stamp_message(message, zone_)}});
    }
    messages.push_back({{"role", "user"}, {"content", text::trimmed(user_text)}});
    return messages;
}

}  // namespace pet::chat
