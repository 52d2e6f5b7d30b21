#include "pet/chat/chat_defaults.h"

#include <string>

namespace pet::chat {

Json chat_provider_defaults() {
    return Json{
        {"name", DEFAULT_CHAT_PROVIDER_NAME},
        {"base_url", DEFAULT_CHAT_BASE_URL},
        {"chat_path", DEFAULT_CHAT_PATH},
        {"model", DEFAULT_CHAT_MODEL},
        {"api_key_ref", "provider/" + std::string(DEFAULT_CHAT_PROVIDER_ID)},
        {"api_key", ""},
        {"timeout", 60.0},
        {"temperature", 0.7},
        {"max_tokens", 2048},
    };
}

Json chat_defaults() {
    Json providers = Json::object();
    providers[std::string(DEFAULT_CHAT_PROVIDER_ID)] = chat_provider_defaults();
    return Json{
        {"enabled", true},
        {"active_provider", DEFAULT_CHAT_PROVIDER_ID},
        {"default_system_prompt", DEFAULT_CHAT_SYSTEM_PROMPT},
        {"history_message_limit", 40},
        {"history_char_limit", 24000},
        {"providers", providers},
        {"web_search",
         {
             {"enabled", false},
             {"engine", "baidu"},
             {"api_key_ref", DEFAULT_WEB_SEARCH_KEY_REF},
             {"max_results", 5},
             {"fetch_pages", true},
         }},
    };
}

}  // namespace pet::chat
