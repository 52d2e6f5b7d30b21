// The silent memory extraction every chat front end runs after a finished
// reply, with the gates read from the settings as they are now.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "pet/base/json_dialect.h"
#include "pet/chat/chat_provider.h"

namespace pet::chat_windows {

// `settings` is the effective configuration map; true when a run started.
bool schedule_reply_extraction(
    const pet::json::Json& settings, const std::filesystem::path& memory_file,
    const std::string& user_text, const std::string& reply,
    const std::shared_ptr<const pet::chat::OpenAICompatibleProvider>& provider,
    const pet::chat::ProviderConfig& entry);

}  // namespace pet::chat_windows
