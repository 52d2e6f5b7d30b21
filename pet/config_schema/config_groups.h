// Cleaners of the structured configuration values, one per key, and the
// group operations of the configuration store (chat merge, credential
// carry-over, retired agent-link members). The key table routes each
// structured key through its function here; each cleaner takes any JSON
// value, returns a valid value of its key and never throws.
//
// Implementations live by group: config_group_chat.cpp,
// config_group_island.cpp, config_group_agent_link.cpp,
// config_group_menus.cpp, config_group_phrases.cpp,
// config_group_sounds.cpp, and the small merges in config_groups.cpp.
#pragma once

#include <array>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>

#include "pet/base/json_dialect.h"

namespace pet::config {

using pet::json::Json;

// --- cleaned by the cleaning pass -------------------------------------------
Json clean_dialogue_phrases(const Json& value);
Json clean_character_profiles(const Json& value);
Json clean_click_sound_pack(const Json& value);
Json clean_context_menu_layout(const Json& value);  // null stays null: the default layout
Json clean_context_menu_appearance(const Json& value);
Json clean_menu_easter_egg(const Json& value);
Json clean_quick_launch_apps(const Json& value);
// The web pages the menus open: every field an accepted http(s) address
// or its default.
Json clean_web_addresses(const Json& value);
Json clean_dynamic_island(const Json& value);
Json clean_island_metrics(const Json& value);  // always a new list of segment ids
Json clean_game_fps_process(const Json& value);
Json clean_agent_link(const Json& value);
Json clean_file_interpret(const Json& value);
Json clean_music_player_paths(const Json& value);

// --- merged over their defaults when a file is loaded -------------------------
// The cleaning pass leaves `chat` and `proactive_screen` as they are.
Json merge_chat_data(const Json& stored);
Json merge_proactive_screen(const Json& stored);
Json merge_file_interpret(const Json& stored);

// --- chat credentials ----------------------------------------------------------
// The secret fields of a provider entry: the two plaintext keys (memory
// only, stripped from every file) and the two credential-store references.
inline constexpr std::array<std::string_view, 4> CHAT_SECRET_FIELDS = {
    "api_key", "api_key_ref", "vision_api_key", "vision_api_key_ref"};

// What a full reset carries over of a chat group: provider id -> {each
// non-blank secret field, plus `name` (trimmed, at most 60 characters) when
// not blank}, for every provider object holding a non-blank secret field.
// Changes nothing.
Json chat_secret_carryover(const Json& chat);

// --- agent link ---------------------------------------------------------------
// Members of `agent_link` that older versions wrote and that nothing reads
// any more; the cleaner and every save remove them.
inline constexpr std::array<std::string_view, 30> RETIRED_AGENT_LINK_MEMBERS = {
    "report_gates",
    "notify_state",
    "notify_activity",
    "notify_approval",
    "notify_done",
    "notify_exec_failed",
    "report_probability",
    "stuck_detect",
    "stuck_worried_threshold",
    "stuck_intervene_threshold",
    "stuck_window_seconds",
    "stuck_cooldown_seconds",
    "stuck_reminder_text",
    "pattern_detect",
    "pattern_w6_control",
    "pattern_w10_warn",
    "pattern_w10_control",
    "pattern_macro_w6_explore",
    "pattern_macro_w6_action",
    "pattern_macro_w10_explore",
    "pattern_macro_w10_action",
    "pattern_min_steps_between",
    "pattern_cooldown_seconds",
    "exploration_watchdog_enabled",
    "exploration_watchdog_warning_threshold",
    "exploration_watchdog_control_threshold",
    "exploration_watchdog_cooldown_steps",
    "exploration_watchdog_early_grace_minutes",
    "exploration_watchdog_long_run_minutes",
    "exploration_watchdog_long_think_seconds",
};

// Removes the retired members from an agent-link object (anything else is
// left alone).
void remove_retired_agent_link_members(Json& agent_link);

inline constexpr int MAX_CUSTOM_AGENTS = 8;
// The `custom_agents` list: at most 8 valid entries {key, name, path}.
Json clean_custom_agents(const Json& value);

// --- pieces reused by other parts ------------------------------------------------
// An island coordinate: a finite non-boolean number of magnitude at most
// 100000, unchanged; anything else null (no stored place yet).
Json clean_island_coordinate(const Json& value);

// `island_metrics` against a given set of allowed ids.
Json clean_island_metrics_among(const Json& value, const std::set<std::string>& allowed);

inline constexpr int GAME_FPS_PROCESS_MAX_CHARS = 120;
// The image name of a program, from whatever the user typed or pasted: only
// ever compared with names of running processes, never run.
std::string clean_game_fps_process_name(const Json& value);

// One events map of the phrase texts (event key -> text or list of texts).
Json clean_phrase_events(const Json& value);

// The easter-egg asset path rule against the program's assets folder:
// empty gives `default_path`; a relative path stays; an absolute path
// (after expanding a leading "~") inside `assets_dir` becomes
// "assets/<relative path>"; any other absolute path stays.
std::string asset_path_rule(const std::string& value, std::string_view default_path,
                            const std::filesystem::path& assets_dir);

// `menu_easter_egg` against a given assets folder (the plain cleaner uses
// the program's own).
Json clean_menu_easter_egg_in(const Json& value, const std::filesystem::path& assets_dir);

}  // namespace pet::config
