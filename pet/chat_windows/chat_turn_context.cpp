#include "pet/chat_windows/chat_turn_context.h"

#include <utility>

#include "pet/base/program_assets.h"
#include "pet/chat/chat_memory.h"
#include "pet/chat/extraction_runner.h"
#include "pet/chat/memory_extraction.h"
#include "pet/chat/memory_hit_queue.h"
#include "pet/chat/memory_payload.h"
#include "pet/chat_windows/reply_extraction.h"
#include "pet/config_schema/typed_keys.h"
#include "pet/config_schema/typed_read.h"
#include "pet/media/catalogue.h"

namespace {

namespace keys = pet::config::keys;
using pet::config::read_setting;

// The pet's quit gives its extraction threads this long after asking them
// to stop.
constexpr double EXTRACTION_QUIT_SECONDS = 2.0;
constexpr double HIT_FLUSH_SECONDS = 2.0;

std::string character_of(const pet::Config& config) {
    std::string character = read_setting(config.data(), keys::CHARACTER);
    return character.empty() ? std::string(pet::media::DEFAULT_CHARACTER) : character;
}

pet::chat::ChatMessage message(std::string role, std::string content) {
    pet::chat::ChatMessage m;
    m.role = std::move(role);
    m.content = std::move(content);
    return m;
}

}  // namespace

namespace pet::chat_windows {

pet::chat::PromptTurn prompt_turn_for(const pet::json::Json& settings,
                                      const std::filesystem::path& memory_file) {
    pet::chat::PromptTurn turn;
    turn.roleplay_enabled = read_setting(settings, keys::ROLEPLAY_ENABLED);
    turn.roleplay_scene = read_setting(settings, keys::ROLEPLAY_SCENE);
    turn.roleplay_cast = read_setting(settings, keys::ROLEPLAY_CAST);
    if (read_setting(settings, keys::CHAT_MEMORY_ENABLED)) {
        pet::chat::ChatMemory store(memory_file);
        turn.memory = pet::chat::memory_payload(store, true);
    }
    return turn;
}

pet::chat::MemoryExtractHook memory_extract_hook_for(std::function<pet::json::Json()> settings,
                                                     std::filesystem::path memory_file) {
    return [settings = std::move(settings), memory_file = std::move(memory_file)](
               const std::string& user_text, const std::string& reply,
               const std::shared_ptr<const pet::chat::OpenAICompatibleProvider>& provider,
               const pet::chat::ProviderConfig& entry) {
        // Read on every turn: the user may switch memory off between turns.
        schedule_reply_extraction(settings(), memory_file, user_text, reply, provider, entry);
    };
}

ChatTurnContext::ChatTurnContext(const pet::Config& config, pet::chat::ChatSettings settings,
                                 bool new_session)
    : config_(config),
      settings_(std::move(settings)),
      character_(character_of(config)),
      memory_file_(pet::chat::memory_path(config.dir(), config.instance_id(), character_)),
      builder_(pet::program_assets_dir() / "characters"),
      store_(config.dir(), config.instance_id()),
      new_session_(new_session) {
    if (new_session_) {
        return;
    }
    std::vector<pet::chat::ChatSession> sessions = store_.list(character_);
    if (!sessions.empty()) {
        session_ = std::move(sessions.front());
        history_ = session_->messages;
    }
}

pet::json::Json ChatTurnContext::messages_for(const std::string& user_text) const {
    return builder_.build_messages(settings_, character_, history_, user_text,
                                   prompt_turn_for(config_.data(), memory_file_));
}

void ChatTurnContext::record(const std::string& user_text, const std::string& reply) {
    const std::vector<pet::chat::ChatMessage> turn = {message("user", user_text),
                                                      message("assistant", reply)};
    history_.insert(history_.end(), turn.begin(), turn.end());
    if (session_) {
        if (auto synced = store_.append_messages(*session_, turn).first) {
            session_ = std::move(synced);
            return;
        }
    }
    session_ = pet::chat::append_to_newest_session(store_, character_, settings_.active_provider,
                                                   settings_.default_system_prompt, turn,
                                                   new_session_ && !session_);
}

pet::chat::MemoryExtractHook ChatTurnContext::extract_hook() const {
    return memory_extract_hook_for([this] { return config_.data(); }, memory_file_);
}

bool ChatTurnContext::finish_memory_work(double seconds) {
    pet::chat::ExtractionRunner& runner = pet::chat::ExtractionRunner::process_wide();
    const bool ended = runner.wait_idle(seconds) || runner.quit(EXTRACTION_QUIT_SECONDS);
    pet::chat::flush_pending_hits(HIT_FLUSH_SECONDS);
    return ended;
}

}  // namespace pet::chat_windows
