// Factory defaults of the chat group: the default provider entry and the
// chat texts. The chat records and the configuration's key table both take
// them from here. Each call returns a fresh copy.
#pragma once

#include <string_view>

#include "pet/base/json_dialect.h"

namespace pet::chat {

using pet::json::Json;

inline constexpr std::string_view DEFAULT_CHAT_PROVIDER_ID = "openai-main";
inline constexpr std::string_view DEFAULT_CHAT_PROVIDER_NAME = "DeepSeek";
inline constexpr std::string_view DEFAULT_CHAT_BASE_URL = "https://api.deepseek.com";
inline constexpr std::string_view DEFAULT_CHAT_PATH = "/v1/chat/completions";
inline constexpr std::string_view DEFAULT_CHAT_MODEL = "deepseek-v4-flash";
inline constexpr std::string_view DEFAULT_CHAT_SYSTEM_PROMPT =
    "你是一只可爱的桌面宠物，请用自然、友善的中文和用户交流。";
inline constexpr std::string_view DEFAULT_WEB_SEARCH_KEY_REF = "websearch/api";

// The default provider entry "openai-main" of `chat.providers`.
Json chat_provider_defaults();
// The whole `chat` group.
Json chat_defaults();

}  // namespace pet::chat
