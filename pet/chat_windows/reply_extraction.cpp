#include "pet/chat_windows/reply_extraction.h"

#include "pet/chat/memory_extraction.h"
#include "pet/config_schema/typed_keys.h"
#include "pet/config_schema/typed_read.h"
#include "pet/coordination/feature_activation.h"

namespace pet::chat_windows {

namespace keys = pet::config::keys;
using pet::config::read_setting;

bool schedule_reply_extraction(
    const pet::json::Json& settings, const std::filesystem::path& memory_file,
    const std::string& user_text, const std::string& reply,
    const std::shared_ptr<const pet::chat::OpenAICompatibleProvider>& provider,
    const pet::chat::ProviderConfig& entry) {
    pet::chat::ExtractionGates gates;
    gates.chat_active = pet::features::is_active("chat");
    gates.memory_enabled = read_setting(settings, keys::CHAT_MEMORY_ENABLED);
    gates.auto_extract = read_setting(settings, keys::CHAT_MEMORY_AUTO_EXTRACT);
    gates.every_turns = read_setting(settings, keys::CHAT_MEMORY_EXTRACT_INTERVAL);
    return pet::chat::schedule_extraction(gates, memory_file, user_text, reply, provider, entry);
}

}  // namespace pet::chat_windows
