// Factory defaults of the structured configuration values: the nested
// groups and the default entries of the lists and maps. The key table
// takes its defaults from here, and the group cleaners fall back to them.
// Each call returns a fresh copy.
#pragma once

#include <string_view>

#include "pet/json_dialect.h"

namespace pet::config {

using pet::json::Json;

inline constexpr std::string_view DEFAULT_CHAT_PROVIDER_ID = "openai-main";
// The default provider entry and chat texts; the chat records share them.
inline constexpr std::string_view DEFAULT_CHAT_PROVIDER_NAME = "DeepSeek";
inline constexpr std::string_view DEFAULT_CHAT_BASE_URL = "https://api.deepseek.com";
inline constexpr std::string_view DEFAULT_CHAT_PATH = "/v1/chat/completions";
inline constexpr std::string_view DEFAULT_CHAT_MODEL = "deepseek-v4-flash";
inline constexpr std::string_view DEFAULT_CHAT_SYSTEM_PROMPT =
    "你是一只可爱的桌面宠物，请用自然、友善的中文和用户交流。";
inline constexpr std::string_view DEFAULT_WEB_SEARCH_KEY_REF = "websearch/api";

// The default provider entry "openai-main" of `chat.providers`.
Json chat_provider_defaults();
Json chat_defaults();
Json dynamic_island_defaults();
Json agent_link_defaults();
Json proactive_screen_defaults();
Json file_interpret_defaults();
Json context_menu_appearance_defaults();
Json menu_easter_egg_defaults();
Json quick_launch_apps_defaults();
Json click_sound_pack_defaults();

}  // namespace pet::config
