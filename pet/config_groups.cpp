#include "pet/config_groups.h"

#include <algorithm>

#include "pet/config_group_defaults.h"

namespace pet::config {

namespace {

// Shape only: the value when it has the default's JSON type, else the
// default (built only when needed).
Json same_type_or(const Json& value, Json::value_t type, Json (*make_default)()) {
    return value.type() == type ? value : make_default();
}

Json empty_object() {
    return Json::object();
}
Json empty_text() {
    return "";
}

}  // namespace

Json clean_dialogue_phrases(const Json& value) {
    return same_type_or(value, Json::value_t::object, empty_object);
}

Json clean_character_profiles(const Json& value) {
    return same_type_or(value, Json::value_t::object, empty_object);
}

Json clean_click_sound_pack(const Json& value) {
    return same_type_or(value, Json::value_t::object, click_sound_pack_defaults);
}

Json clean_context_menu_layout(const Json& value) {
    return value.is_object() ? value : Json(nullptr);
}

Json clean_context_menu_appearance(const Json& value) {
    return same_type_or(value, Json::value_t::object, context_menu_appearance_defaults);
}

Json clean_menu_easter_egg(const Json& value) {
    return same_type_or(value, Json::value_t::object, menu_easter_egg_defaults);
}

Json clean_quick_launch_apps(const Json& value) {
    return same_type_or(value, Json::value_t::array, quick_launch_apps_defaults);
}

Json clean_dynamic_island(const Json& value) {
    return same_type_or(value, Json::value_t::object, dynamic_island_defaults);
}

Json clean_island_metrics(const Json& value) {
    Json metrics = Json::array();
    if (!value.is_array()) {
        return metrics;
    }
    for (const Json& item : value) {
        if (item.is_string() && std::find(metrics.begin(), metrics.end(), item) == metrics.end()) {
            metrics.push_back(item);
        }
    }
    return metrics;
}

Json clean_game_fps_process(const Json& value) {
    return same_type_or(value, Json::value_t::string, empty_text);
}

Json clean_agent_link(const Json& value) {
    return same_type_or(value, Json::value_t::object, agent_link_defaults);
}

Json clean_file_interpret(const Json& value) {
    return same_type_or(value, Json::value_t::object, file_interpret_defaults);
}

Json clean_music_player_paths(const Json& value) {
    return same_type_or(value, Json::value_t::object, empty_object);
}

Json merge_chat_data(const Json& stored) {
    return same_type_or(stored, Json::value_t::object, chat_defaults);
}

Json merge_proactive_screen(const Json& stored) {
    return same_type_or(stored, Json::value_t::object, proactive_screen_defaults);
}

}  // namespace pet::config
