// Cleaners of the structured configuration values, one per key. The key
// table routes each structured key through its function here; each takes
// any JSON value, returns a valid value of its key and never throws.
//
// For now every cleaner only guarantees the shape: a value of the
// default's JSON type is kept, anything else gives the default. The
// member-by-member rules of each group replace these bodies.
#pragma once

#include "pet/json_dialect.h"

namespace pet::config {

using pet::json::Json;

// Cleaned by the cleaning pass.
Json clean_dialogue_phrases(const Json& value);
Json clean_character_profiles(const Json& value);
Json clean_click_sound_pack(const Json& value);
Json clean_context_menu_layout(const Json& value);  // null stays null: the default layout
Json clean_context_menu_appearance(const Json& value);
Json clean_menu_easter_egg(const Json& value);
Json clean_quick_launch_apps(const Json& value);
Json clean_dynamic_island(const Json& value);
Json clean_island_metrics(const Json& value);  // always a list of segment ids
Json clean_game_fps_process(const Json& value);
Json clean_agent_link(const Json& value);
Json clean_file_interpret(const Json& value);
Json clean_music_player_paths(const Json& value);

// Merged over their defaults when a file is loaded; the cleaning pass
// leaves these two groups as they are.
Json merge_chat_data(const Json& stored);
Json merge_proactive_screen(const Json& stored);

}  // namespace pet::config
