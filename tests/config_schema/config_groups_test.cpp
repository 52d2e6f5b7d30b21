#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pet/base/text_chars.h"
#include "pet/base/web_addresses.h"
#include "pet/config_schema/config_group_defaults.h"
#include "pet/config_schema/config_groups.h"

namespace {

using pet::config::Json;
namespace config = pet::config;

Json big_integer() {
    return pet::json::make_big_integer("1" + std::string(40, '0'));
}

TEST(ChatMerge, KeepsDefaultsAndGivesEachProviderItsOwnCredential) {
    const Json defaults = config::chat_defaults();
    EXPECT_EQ(config::merge_chat_data(Json{{"providers", Json::object()}})["providers"],
              defaults["providers"]);
    EXPECT_EQ(config::merge_chat_data("not an object"), defaults);

    // Only another provider, without a reference: it gets its own, and the
    // default active id moves to it.
    Json merged = config::merge_chat_data(
        Json{{"providers", {{"mine", {{"name", "Mine"}, {"model", "m1"}}}}}});
    ASSERT_EQ(merged["providers"].size(), 1u);
    EXPECT_EQ(merged["providers"]["mine"]["api_key_ref"], "provider/mine");
    EXPECT_EQ(merged["providers"]["mine"]["model"], "m1");
    EXPECT_EQ(merged["providers"]["mine"]["chat_path"], "/v1/chat/completions");
    EXPECT_EQ(merged["active_provider"], "mine");

    // A provider that copied the default provider's reference gets its own;
    // a blank reference too; non-objects are dropped.
    merged = config::merge_chat_data(Json{{"active_provider", "b"},
                                          {"providers",
                                           {{"a", {{"api_key_ref", "provider/openai-main"}}},
                                            {"b", {{"api_key_ref", "  "}}},
                                            {"openai-main", {{"api_key_ref", "custom/ref"}}},
                                            {"junk", 5}}},
                                          {"web_search", {{"engine", "tavily"}}},
                                          {"extra", 1}});
    EXPECT_EQ(merged["providers"]["a"]["api_key_ref"], "provider/a");
    EXPECT_EQ(merged["providers"]["b"]["api_key_ref"], "provider/b");
    EXPECT_EQ(merged["providers"]["openai-main"]["api_key_ref"], "custom/ref");
    EXPECT_FALSE(merged["providers"].contains("junk"));
    EXPECT_EQ(merged["active_provider"], "b");
    EXPECT_EQ(merged["web_search"], (Json{{"engine", "tavily"}}));  // replaced whole
    EXPECT_EQ(merged["extra"], 1);

    // Only non-object entries: the defaults.
    merged = config::merge_chat_data(Json{{"providers", {{"x", "y"}}}, {"active_provider", 3}});
    EXPECT_EQ(merged["providers"], defaults["providers"]);
    EXPECT_EQ(merged["active_provider"], "openai-main");
}

TEST(ChatSecretCarryover, TakesNonBlankSecretsWithTheName) {
    const Json chat = {
        {"providers",
         {{"openai-main",
           {{"name", "DeepSeek"}, {"api_key", "sk-1"}, {"api_key_ref", "provider/openai-main"}}},
          {"other",
           {{"name", "  " + std::string(70, 'n') + " "},
            {"vision_api_key", "v-1"},
            {"api_key", "  "},
            {"vision_api_key_ref", ""}}},
          {"nothing", {{"name", "N"}, {"api_key", ""}}},
          {"broken", 7}}}};
    const Json before = chat;
    const Json carried = config::chat_secret_carryover(chat);
    EXPECT_EQ(chat, before);
    EXPECT_EQ(
        carried,
        (Json{
            {"openai-main",
             {{"api_key", "sk-1"}, {"api_key_ref", "provider/openai-main"}, {"name", "DeepSeek"}}},
            {"other", {{"vision_api_key", "v-1"}, {"name", std::string(60, 'n')}}}}));
    EXPECT_EQ(config::chat_secret_carryover(Json::array()), Json::object());
}

TEST(IslandCoordinate, KeepsOnlyFiniteNumbersWithinTheBound) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<std::pair<Json, Json>> cases = {
        {100000, 100000},
        {-100000, -100000},
        {100001, nullptr},
        {12.5, 12.5},
        {-100000.5, nullptr},
        {true, nullptr},
        {false, nullptr},
        {"5", nullptr},
        {big_integer(), nullptr},
        {nan, nullptr},
        {inf, nullptr},
        {Json(std::numeric_limits<std::int64_t>::min()), nullptr},
        {Json(std::numeric_limits<std::uint64_t>::max()), nullptr},
        {nullptr, nullptr},
    };
    for (const auto& [value, expected] : cases) {
        const Json cleaned = config::clean_island_coordinate(value);
        EXPECT_EQ(cleaned, expected) << pet::json::dump_compact(value);
        EXPECT_EQ(cleaned.type(), expected.type()) << pet::json::dump_compact(value);
    }
}

TEST(DynamicIsland, CleansEachMember) {
    EXPECT_EQ(config::clean_dynamic_island(Json::array()), config::dynamic_island_defaults());

    const std::string emoji = "😀";
    std::string nine_emoji;
    for (int i = 0; i < 9; ++i) {
        nine_emoji += emoji;
    }
    const Json island =
        config::clean_dynamic_island(Json{{"show_icon", false},
                                          {"show_name", 0},
                                          {"show_info", ""},
                                          {"show_status", nullptr},
                                          {"info_mode", " custom "},
                                          {"custom_text", "  " + std::string(100, 'c')},
                                          {"style", "neon"},
                                          {"opacity", 0.1},
                                          {"accent", "pink"},
                                          {"icon", nine_emoji},
                                          {"click_action", "toggle_pet"},
                                          {"hidden_chat", 0},
                                          {"event_effects", "off"},
                                          {"edge_dock", 1.0},
                                          {"collision_enabled", 2},
                                          {"dock_edge", "LEFT"},
                                          {"x", 100001},
                                          {"y", -3},
                                          {"unknown", 1}});
    EXPECT_TRUE(island["show_info"].get<bool>());  // forced: something must show
    EXPECT_FALSE(island["show_icon"].get<bool>());
    EXPECT_FALSE(island["show_status"].get<bool>());
    EXPECT_EQ(island["info_mode"], "custom");
    EXPECT_EQ(island["custom_text"], "  " + std::string(78, 'c'));
    EXPECT_EQ(island["style"], "dark");
    EXPECT_EQ(island["opacity"], 0.4);
    EXPECT_EQ(island["accent"], "pink");
    EXPECT_EQ(island["icon"].get<std::string>().size(), 8 * emoji.size());
    EXPECT_EQ(island["click_action"], "toggle_pet");
    EXPECT_EQ(island["hidden_chat"], false);
    EXPECT_EQ(island["event_effects"], false);
    EXPECT_EQ(island["edge_dock"], true);  // a float is no switch word: default
    EXPECT_EQ(island["collision_enabled"], true);
    EXPECT_EQ(island["dock_edge"], "none");
    EXPECT_EQ(island["x"], nullptr);
    EXPECT_EQ(island["y"], -3);
    EXPECT_FALSE(island.contains("unknown"));
    EXPECT_EQ(island.size(), config::dynamic_island_defaults().size());

    const std::vector<std::pair<Json, std::string>> icons = {
        {" ", "auto"},
        {"auto", "auto"},
        {nullptr, "auto"},
        {" ★ ", "★"},
        {"img:" + std::string(300, 'p'), "img:" + std::string(256, 'p')},
    };
    for (const auto& [icon, expected] : icons) {
        EXPECT_EQ(config::clean_dynamic_island(Json{{"icon", icon}})["icon"], expected);
    }
}

TEST(AgentLink, CleansKnownMembersDropsRetiredKeepsOthers) {
    EXPECT_EQ(config::clean_agent_link(5), config::agent_link_defaults());
    const Json link = config::clean_agent_link(Json{{"stuck_detect", true},
                                                    {"thinking_text", "hm"},
                                                    {"claude", "yes"},
                                                    {"cursor", 0},
                                                    {"sound_start_path", "  "},
                                                    {"sound_done_path", " /x/done.wav "},
                                                    {"sound_volume", 3},
                                                    {"sound_cooldown_seconds", "nan"}});
    EXPECT_FALSE(link.contains("stuck_detect"));
    EXPECT_EQ(link["thinking_text"], "hm");
    EXPECT_EQ(link["claude"], true);
    EXPECT_EQ(link["cursor"], false);
    EXPECT_EQ(link["sound_start_path"], "builtin:agent-start");
    EXPECT_EQ(link["sound_done_path"], "/x/done.wav");
    EXPECT_EQ(link["sound_volume"], 1.0);
    EXPECT_EQ(link["sound_cooldown_seconds"], 2.0);
    EXPECT_EQ(link["sound_error_enabled"], true);

    Json retired = Json::object();
    for (std::string_view name : config::RETIRED_AGENT_LINK_MEMBERS) {
        retired[std::string(name)] = 1;
    }
    retired["keep"] = 2;
    config::remove_retired_agent_link_members(retired);
    EXPECT_EQ(retired, (Json{{"keep", 2}}));
}

TEST(CustomAgents, AcceptsAtMostEightValidDistinctKeys) {
    Json entries = Json::array({
        {{"key", "Claude"}, {"path", "/a"}},    // built-in after lower-casing
        {{"key", "my agent"}, {"path", "/a"}},  // blank inside
        {{"key", "_x"}, {"path", "/a"}},        // must start with a letter or digit
        {{"key", std::string(33, 'k')}, {"path", "/a"}},
        {{"key", " Aider "}, {"name", ""}, {"path", " ~/aider.jsonl "}},
        {{"key", "aider"}, {"path", "/dup"}},  // taken
        {{"key", "nopath"}, {"path", "  "}},
        "not an object",
    });
    for (int i = 0; i < 9; ++i) {
        entries.push_back({{"key", "a" + std::to_string(i)}, {"name", "N"}, {"path", "/p"}});
    }
    const Json agents = config::clean_custom_agents(entries);
    ASSERT_EQ(agents.size(), 8u);
    EXPECT_EQ(agents[0], (Json{{"key", "aider"}, {"name", "aider"}, {"path", "~/aider.jsonl"}}));
    EXPECT_EQ(agents[7]["key"], "a6");
    EXPECT_EQ(config::clean_custom_agents(Json::object()), Json::array());
}

TEST(ContextMenuLayout, DropsMouseThroughAtEveryDepth) {
    const Json layout = {{"version", 1},
                         {"nodes",
                          {{{"type", "action"}, {"id", "mouse_through"}},
                           {{"type", "submenu"},
                            {"id", "s"},
                            {"children",
                             {{{"type", "action"}, {"id", "a"}},
                              {{"type", "action"}, {"id", "mouse_through"}},
                              {{"type", "separator"}}}}},
                           {{"type", "action"}, {"id", "b"}}}}};
    const Json expected = {
        {"version", 1},
        {"nodes",
         {{{"type", "submenu"},
           {"id", "s"},
           {"children", {{{"type", "action"}, {"id", "a"}}, {{"type", "separator"}}}}},
          {{"type", "action"}, {"id", "b"}}}}};
    EXPECT_EQ(config::clean_context_menu_layout(layout), expected);
    EXPECT_EQ(config::clean_context_menu_layout(Json::array({1})), nullptr);
    EXPECT_EQ(config::clean_context_menu_layout(nullptr), nullptr);
}

TEST(ContextMenuAppearance, ColoursChoicesAndBounds) {
    const Json style = config::clean_context_menu_appearance(Json{{"theme", "Dark"},
                                                                  {"density", "compact"},
                                                                  {"corner_radius", 40},
                                                                  {"ui_font", ""},
                                                                  {"ui_font_size", "11.9"},
                                                                  {"opacity", 0.5},
                                                                  {"light_background", " #ABCDEF "},
                                                                  {"light_foreground", "#12345"},
                                                                  {"dark_hover", "red"},
                                                                  {"extra", 1}});
    EXPECT_EQ(style["theme"], "system");  // exact words only
    EXPECT_EQ(style["density"], "compact");
    EXPECT_EQ(style["corner_radius"], 18);
    EXPECT_EQ(style["ui_font"], "system");
    EXPECT_EQ(style["ui_font_size"], 11);
    EXPECT_EQ(style["opacity"], 0.72);
    EXPECT_EQ(style["light_background"], "#abcdef");
    EXPECT_EQ(style["light_foreground"], "#171717");
    EXPECT_EQ(style["dark_hover"], "#3a3a3a");
    EXPECT_FALSE(style.contains("extra"));
    EXPECT_EQ(config::clean_context_menu_appearance("x"),
              config::context_menu_appearance_defaults());
}

TEST(MenuEasterEgg, TextsAndAssetPaths) {
    const std::filesystem::path assets = "/opt/pet/assets";
    const Json egg = config::clean_menu_easter_egg_in(Json{{"enabled", 0},
                                                           {"title", "  "},
                                                           {"hint", std::string(30, 'h')},
                                                           {"avatar", "/opt/pet/assets/dev/a.jpg"},
                                                           {"image_dir", "/elsewhere/imgs"},
                                                           {"x", 1}},
                                                      assets);
    EXPECT_EQ(egg, (Json{{"enabled", false},
                         {"title", "厉害了我的鲸"},
                         {"hint", std::string(20, 'h')},
                         {"avatar", "assets/dev/a.jpg"},
                         {"image_dir", "/elsewhere/imgs"}}));
    EXPECT_EQ(config::asset_path_rule("", "d", assets), "d");
    EXPECT_EQ(config::asset_path_rule("rel/p.jpg", "d", assets), "rel/p.jpg");
    EXPECT_EQ(config::asset_path_rule("/opt/pet/assets/../x.jpg", "d", assets),
              "/opt/pet/assets/../x.jpg");
    EXPECT_EQ(config::asset_path_rule("/opt/pet/assetsX/y", "d", assets), "/opt/pet/assetsX/y");
}

TEST(QuickLaunchApps, EntriesAndLimits) {
    EXPECT_EQ(config::clean_quick_launch_apps(Json::array()), Json::array());
    EXPECT_EQ(config::clean_quick_launch_apps("x"), config::quick_launch_apps_defaults());
    Json many = Json::array();
    for (int i = 0; i < 25; ++i) {
        many.push_back({{"name", "app" + std::to_string(i)}, {"path", "/bin/a"}});
    }
    const Json first = config::clean_quick_launch_apps(many);
    ASSERT_EQ(first.size(), 20u);
    EXPECT_EQ(first[0], (Json{{"name", "app0"}, {"path", "/bin/a"}, {"kind", "application"}}));

    const Json mixed = config::clean_quick_launch_apps(
        Json::array({{{"kind", "default_browser"}, {"name", " "}, {"path", "/ignored"}},
                     {{"name", "no path"}},
                     3,
                     {{"name", " " + std::string(70, 'n')}, {"path", " /p "}, {"kind", "weird"}}}));
    EXPECT_EQ(
        mixed,
        Json::array({{{"name", "默认浏览器"}, {"path", ""}, {"kind", "default_browser"}},
                     {{"name", std::string(60, 'n')}, {"path", "/p"}, {"kind", "application"}}}));
}

TEST(WebAddresses, OnlyPlainWebAddressesReplaceTheDefaults) {
    const Json defaults = pet::web_addresses_defaults();
    EXPECT_EQ(config::clean_web_addresses("x"), defaults);
    const struct {
        Json stored;
        bool kept;
    } cases[] = {
        {" https://example.org/pet ", true},
        {"http://example.org", true},
        {"file:///usr/bin/xterm", false},
        {"javascript:alert(1)", false},
        {"https://", false},
        {"example.org", false},
        {"https://example.org/" + std::string(2100, 'a'), false},
        {42, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.dump());
        const Json cleaned = config::clean_web_addresses(Json{{"project_repo", c.stored}});
        EXPECT_EQ(cleaned["project_repo"],
                  c.kept ? Json(pet::text::trimmed(c.stored.get<std::string>()))
                         : defaults["project_repo"]);
        EXPECT_EQ(cleaned["browser_home"], defaults["browser_home"]);
    }
}

TEST(PhraseMaps, CleansAndMigratesOldKeysAndPlaceholders) {
    // Both spellings: only the new key, with its own text.
    EXPECT_EQ(config::clean_dialogue_phrases(
                  Json{{"rate_limit.one", "old"}, {"model_access.one", "new"}}),
              (Json{{"model_access.one", "new"}}));
    // Only the old key: renamed in place, placeholders migrated.
    EXPECT_EQ(
        config::clean_dialogue_phrases(
            Json{{"a", "x"}, {"rate_limit.many", {" {errorText} from {source} "}}, {"b", "y"}}),
        (Json{
            {"a", "x"}, {"model_access.many", {"{errorMessage} from {failureType}"}}, {"b", "y"}}));

    Json list = Json::array({" ", 5, std::string(300, 'p')});
    for (int i = 0; i < 10; ++i) {
        list.push_back("t" + std::to_string(i));
    }
    const Json layered = config::clean_dialogue_phrases(
        Json{{"agents",
              {{"claude", {{"done.success", list}, {" ", "blank key"}, {"n", 3}}},
               {" ", {{"a", "b"}}},
               {"empty", {{"x", Json::array()}}}}}});
    ASSERT_TRUE(layered.contains("global"));
    EXPECT_EQ(layered["global"], Json::object());
    ASSERT_EQ(layered["agents"].size(), 1u);
    const Json& kept = layered["agents"]["claude"]["done.success"];
    ASSERT_EQ(kept.size(), 8u);
    EXPECT_EQ(kept[0], std::string(240, 'p'));
    EXPECT_EQ(kept[7], "t6");
    EXPECT_EQ(layered["agents"]["claude"].size(), 1u);

    EXPECT_EQ(config::clean_dialogue_phrases("text"), Json::object());
    const Json once =
        config::clean_dialogue_phrases(Json{{"global", {{"rate_limit.one", "{source}"}}}});
    EXPECT_EQ(config::clean_dialogue_phrases(once), once);
}

TEST(CharacterProfiles, RebuildsClickTalkBindings) {
    const Json profiles = config::clean_character_profiles(
        Json{{"kyv",
              {{"click_talk_bindings",
                {{"click_a", {" hi ", "hi", "", 42, std::string(130, 'x')}},
                 {"click_b", "not a list"},
                 {"click_c", {"  "}}}},
               {"other", 1}}},
             {"bad", "x"},
             {"no_bindings", {{"click_talk_bindings", 3}}}});
    EXPECT_EQ(profiles,
              (Json{{"kyv",
                     {{"click_talk_bindings", {{"click_a", {"hi", "42", std::string(120, 'x')}}}},
                      {"other", 1}}},
                    {"no_bindings", {{"click_talk_bindings", Json::object()}}}}));
    EXPECT_EQ(config::clean_character_profiles(Json::array()), Json::object());
}

TEST(GameFpsProcess, KeepsOnlyTheImageName) {
    const std::vector<std::pair<Json, std::string>> cases = {
        {"C:\\Program Files\\My Game\\game.exe", "game.exe"},
        {"/opt/Steam Games/bin/hl2_linux", "hl2_linux"},
        {"\"Game.exe\"", "Game.exe"},
        {"'game.exe", "game.exe"},
        {"game.exe -windowed", "game.exe"},
        {"Big  Game.exe  --x y", "Big Game.exe"},
        {"game.exe;calc.exe", "game.exe"},
        {"game.exe && del x", "game.exe"},
        {"game.exe\t-x", "game.exe"},
        {"-game.exe", ""},
        {"原神.exe", "原神.exe"},
        {"...", ""},
        {42, ""},
        {"  ", ""},
        {std::string(200, 'a'), std::string(120, 'a')},
    };
    for (const auto& [value, expected] : cases) {
        const std::string cleaned = config::clean_game_fps_process_name(value);
        EXPECT_EQ(cleaned, expected) << pet::json::dump_compact(value);
        EXPECT_EQ(config::clean_game_fps_process_name(cleaned), cleaned);  // idempotent
    }
}

TEST(IslandMetrics, KeepsAllowedIdsOnceInOrder) {
    const std::set<std::string> allowed = {"cpu", "mem", "gpu", "weather"};
    EXPECT_EQ(config::clean_island_metrics_among(
                  Json::array({"gpu", "cpu", "gpu", 3, "nope", "weather"}), allowed),
              Json::array({"gpu", "cpu", "weather"}));
    EXPECT_EQ(config::clean_island_metrics_among("cpu", allowed), Json::array());
}

TEST(SoundValues, ClickSoundPackAndPlayerPaths) {
    const std::vector<std::pair<Json, Json>> packs = {
        {"x", config::click_sound_pack_defaults()},
        {Json{{"kind", "radio"}}, config::click_sound_pack_defaults()},
        {Json{{"kind", " Builtin "}, {"id", "duck"}},
         Json{{"kind", "builtin"}, {"id", "duck"}, {"path", ""}}},
        {Json{{"kind", "builtin"}, {"id", "cow"}},
         Json{{"kind", "builtin"}, {"id", "default"}, {"path", ""}}},
        {Json{{"kind", "folder"}, {"path", " /s "}},
         Json{{"kind", "folder"}, {"id", "custom"}, {"path", "/s"}}},
    };
    for (const auto& [value, expected] : packs) {
        EXPECT_EQ(config::clean_click_sound_pack(value), expected)
            << pet::json::dump_compact(value);
    }
    EXPECT_EQ(
        config::clean_music_player_paths(Json{
            {"qqmusic", " /q "}, {"netease", "/n"}, {"kugou", "  "}, {"soda", 1}, {"other", "/o"}}),
        (Json{{"netease", "/n"}, {"qqmusic", "/q"}}));
}

TEST(GroupMerges, ProactiveScreenAndFileInterpret) {
    Json proactive = config::merge_proactive_screen(Json{{"enabled", true}, {"mine", 1}});
    EXPECT_EQ(proactive["enabled"], true);
    EXPECT_EQ(proactive["mine"], 1);
    EXPECT_EQ(proactive["daily_cap"], 15);
    EXPECT_EQ(config::merge_proactive_screen(3), config::proactive_screen_defaults());
    EXPECT_EQ(
        config::clean_file_interpret(Json{{"enabled", "no"}, {"progress_interval_seconds", 1}}),
        (Json{{"enabled", false}, {"progress_interval_seconds", 5.0}}));
}

// A damaged file can hold anything anywhere: no cleaner may throw.
TEST(GroupCleaners, NeverThrowOnAnyValue) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Json odd_values = Json::array({nullptr, true, 0, -1, 1e308, nan, big_integer(), "",
                                         std::string("\xff\xfe", 2),
                                         Json::array({nullptr, big_integer()}), Json::object()});
    std::vector<Json> inputs(odd_values.begin(), odd_values.end());
    // The same odd values inside every member a cleaner looks at.
    for (const Json& odd : odd_values) {
        Json object = Json::object();
        for (const char* name : {"providers", "x", "icon", "custom_agents", "nodes", "theme",
                                 "title", "avatar", "global", "agents", "kind", "id", "path", "key",
                                 "name", "netease", "click_talk_bindings", "enabled", "opacity"}) {
            object[name] = odd;
        }
        inputs.push_back(object);
        inputs.push_back(Json::array({odd, object}));
        inputs.push_back(Json{{"k", Json{{"click_talk_bindings", {{"a", Json::array({odd})}}}}}});
    }
    using Cleaner = Json (*)(const Json&);
    const Cleaner cleaners[] = {
        config::clean_dialogue_phrases,
        config::clean_character_profiles,
        config::clean_click_sound_pack,
        config::clean_context_menu_layout,
        config::clean_context_menu_appearance,
        config::clean_menu_easter_egg,
        config::clean_quick_launch_apps,
        config::clean_dynamic_island,
        config::clean_game_fps_process,
        config::clean_agent_link,
        config::clean_file_interpret,
        config::clean_music_player_paths,
        config::merge_chat_data,
        config::merge_proactive_screen,
        config::chat_secret_carryover,
        config::clean_custom_agents,
    };
    for (const Cleaner cleaner : cleaners) {
        for (const Json& input : inputs) {
            EXPECT_NO_THROW({
                const Json cleaned = cleaner(input);
                const Json again = cleaner(cleaned);
                (void)pet::json::dump(again);
            }) << pet::json::dump_compact(input);
        }
    }
}

}  // namespace
