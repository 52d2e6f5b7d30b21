// Factory defaults of the structured configuration values: the nested
// groups and the default entries of the lists and maps. The key table
// takes its defaults from here, and the group cleaners fall back to them.
// Each call returns a fresh copy.
#pragma once

#include <string_view>

#include "pet/base/json_dialect.h"
#include "pet/chat/chat_defaults.h"

namespace pet::config {

using pet::json::Json;

// The chat group's defaults belong to the chat records (chat_defaults.h).
using pet::chat::chat_defaults;
using pet::chat::chat_provider_defaults;
using pet::chat::DEFAULT_CHAT_PROVIDER_ID;
using pet::chat::DEFAULT_WEB_SEARCH_KEY_REF;

Json dynamic_island_defaults();
Json agent_link_defaults();
Json proactive_screen_defaults();
Json file_interpret_defaults();
Json context_menu_appearance_defaults();
Json menu_easter_egg_defaults();
Json quick_launch_apps_defaults();
Json click_sound_pack_defaults();

}  // namespace pet::config
