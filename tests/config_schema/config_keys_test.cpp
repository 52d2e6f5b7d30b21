#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pet/config_schema/config_cleaning.h"
#include "pet/config_schema/config_keys.h"

namespace {

using pet::config::Json;
using pet::config::KeyScope;
using pet::config::ValueRule;

std::set<std::string> names_where(bool (*predicate)(const pet::config::ConfigKey&)) {
    std::set<std::string> names;
    for (const auto& key : pet::config::config_key_table()) {
        if (predicate(key)) {
            names.insert(std::string(key.name));
        }
    }
    return names;
}

TEST(ConfigKeyTable, HoldsTheFactoryKeysWithTheirScopesAndFlags) {
    const auto& table = pet::config::config_key_table();
    EXPECT_EQ(table.size(), 175u);
    EXPECT_EQ(names_where([](const auto&) { return true; }).size(), 175u) << "duplicate key";
    EXPECT_EQ(names_where([](const auto& k) { return k.clean_on_set; }).size(), 68u);

    // The per-pet set as the profile store defines it: the setting keys,
    // `facing` and the position keys.
    const std::set<std::string> per_pet = {"bubble_text_scale",
                                           "character",
                                           "click_show_balance",
                                           "click_show_self_talk",
                                           "click_sound_enabled",
                                           "click_sound_pack",
                                           "click_sound_volume",
                                           "collision_enabled",
                                           "collision_sound_enabled",
                                           "collision_sound_volume",
                                           "drag_physics",
                                           "drop_gravity",
                                           "ffmpeg_recycle_minutes",
                                           "playback_speed",
                                           "roleplay_cast",
                                           "roleplay_enabled",
                                           "roleplay_scene",
                                           "scale",
                                           "self_talk_bubble_style",
                                           "self_talk_duration_seconds",
                                           "self_talk_enabled",
                                           "self_talk_image_chance",
                                           "self_talk_image_dir",
                                           "self_talk_image_scale",
                                           "self_talk_max_interval",
                                           "self_talk_min_interval",
                                           "self_talk_speak_enabled",
                                           "self_talk_texts",
                                           "throw_strength",
                                           "facing",
                                           "rx",
                                           "ry",
                                           "screen_name"};
    EXPECT_EQ(per_pet.size(), 33u);
    EXPECT_EQ(names_where([](const auto& k) { return k.scope == KeyScope::Pet; }), per_pet);
    const auto& listed = pet::config::per_pet_keys();
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), per_pet);
    EXPECT_TRUE(pet::config::is_per_pet_key("rx"));
    EXPECT_FALSE(pet::config::is_per_pet_key("on_top"));
    EXPECT_FALSE(pet::config::is_per_pet_key("no_such_key"));

    EXPECT_EQ(names_where([](const auto& k) { return k.scope == KeyScope::Slot; }),
              std::set<std::string>{"user_customized"});
    EXPECT_EQ(names_where([](const auto& k) { return k.accepts_null; }),
              (std::set<std::string>{"rx", "ry", "screen_name", "feature_activation",
                                     "context_menu_layout"}));
}

TEST(ConfigKeyTable, EveryRuledKeyHasAPlaceInThePass) {
    for (const auto& key : pet::config::config_key_table()) {
        const bool left_alone =
            key.rule == ValueRule::Stored || key.rule == ValueRule::MergedOnLoad;
        if (left_alone) {
            EXPECT_EQ(key.pass_step, 0) << key.name;
        } else {
            EXPECT_GE(key.pass_step, 1) << key.name;
            EXPECT_LE(key.pass_step, pet::config::LAST_PASS_STEP) << key.name;
        }
        if ((key.rule == ValueRule::Group || key.rule == ValueRule::MergedOnLoad)) {
            EXPECT_NE(key.group, nullptr) << key.name;
        }
        // The per-pet value rules serve the snapshot too: they are exactly
        // the per-pet keys that have a rule.
        EXPECT_EQ(key.pass_step == pet::config::PER_PET_RULES_STEP,
                  key.scope == KeyScope::Pet && !left_alone)
            << key.name;
        EXPECT_EQ(pet::config::find_config_key(key.name), &key);
    }
    EXPECT_EQ(pet::config::find_config_key("chat_api_key"), nullptr);
}

TEST(InitialConfigData, IsAFreshCleanCopyInTableOrder) {
    Json data = pet::config::initial_config_data();
    ASSERT_EQ(data.size(), 175u);
    std::size_t index = 0;
    for (auto it = data.begin(); it != data.end(); ++it, ++index) {
        EXPECT_EQ(it.key(), pet::config::config_key_table()[index].name);
    }
    EXPECT_EQ(data["version"], 4);
    EXPECT_EQ(data["scale"], 0.72);
    EXPECT_EQ(data["click_sound_pack"]["kind"], "builtin");
    EXPECT_EQ(data["dynamic_island"]["x"], nullptr);
    EXPECT_EQ(data["chat"]["providers"]["openai-main"]["api_key_ref"], "provider/openai-main");
    EXPECT_EQ(data["quick_launch_apps"][0]["kind"], "default_browser");
    EXPECT_EQ(data["self_talk_texts"].size(), 5u);

    // Factory values are already clean.
    const Json factory = data;
    pet::config::normalize_pet_settings(data);
    EXPECT_EQ(pet::json::dump(data), pet::json::dump(factory));

    data["quick_launch_apps"].clear();
    data["dynamic_island"]["style"] = "glass";
    const Json again = pet::config::initial_config_data();
    EXPECT_EQ(again["quick_launch_apps"].size(), 1u);
    EXPECT_EQ(again["dynamic_island"]["style"], "dark");
}

struct CleanCase {
    const char* key;
    Json stored;
    Json expected;
};

Json big_integer_of(std::size_t digits, char sign = '+') {
    std::string text(digits, '9');
    if (sign == '-') {
        text.insert(text.begin(), '-');
    }
    return pet::json::make_big_integer(text);
}

TEST(NormalizePetSettings, CleansEachKeyByItsRule) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<CleanCase> cases = {
        // number
        {"scale", "1.5", 1.5},
        {"scale", "big", 0.72},
        {"scale", 10, 4.0},
        {"scale", true, 1.0},
        {"scale", big_integer_of(400), 0.72},
        {"scale", big_integer_of(300, '-'), 0.1},
        {"scale", " Infinity ", 4.0},
        {"scale", -inf, 0.1},
        {"scale", nan, 0.72},
        {"scale", "nan", 0.72},
        {"scale", nullptr, 0.72},
        {"scale", Json::array({2}), 0.72},
        {"music_lyric_lead_seconds", -5, -2.0},
        // integer: truncated toward zero after the clamp
        {"todo_reminder_lead_minutes", "12.7", 12},
        {"todo_reminder_lead_minutes", -0.5, 0},
        {"first_frame_cache_max_mb", 31.9, 31},
        {"first_frame_cache_max_mb", 2, 4},
        {"first_frame_cache_max_mb", 32, 32},
        {"self_talk_image_chance", inf, 100},
        // switch: texts only, numbers are not switches
        {"drop_gravity", "Yes ", true},
        {"drop_gravity", 1, false},
        {"collision_enabled", " OFF", false},
        {"collision_enabled", 0, true},
        {"collision_enabled", "maybe", true},
        // truthy: the text "false" is true
        {"show_dock_icon", "false", true},
        {"show_dock_icon", 0, false},
        {"show_dock_icon", "", false},
        {"show_dock_icon", Json::array(), false},
        {"show_dock_icon", Json::object(), false},
        {"show_dock_icon", nullptr, false},
        {"self_talk_enabled", nan, true},
        // choice, with each key's trimming and lower-casing
        {"media_prewarm", " FULL ", "full"},
        {"throw_strength", false, "standard"},
        {"throw_strength", "Crazy", "crazy"},
        {"dialogue_mode", "CUSTOM", "custom"},
        {"dialogue_mode", " custom", "legacy"},
        {"chat_ui_style", "Classic", "modern"},
        {"game_fps_target_mode", " process ", "process"},
        {"game_fps_target_mode", "Process", "foreground"},
        {"self_talk_bubble_style", "glass_right", "glass_right"},
        // text
        {"roleplay_scene", 5, ""},
        {"roleplay_scene", "  第一幕\n第二幕  ", "第一幕\n第二幕"},
        {"self_talk_image_dir", 5, "5"},
        {"self_talk_image_dir", false, ""},
        {"foobar_title_format", std::string(130, 'x'), std::string(120, 'x')},
        // special rules
        {"ffmpeg_recycle_minutes", 1, 2},
        {"ffmpeg_recycle_minutes", -5, 0},
        {"ffmpeg_recycle_minutes", 7.9, 7},
        {"ffmpeg_recycle_minutes", 500, 120},
        {"ffmpeg_recycle_minutes", "x", 10},
        {"quiet_minutes_default", 45, 30},
        {"quiet_minutes_default", 90, 60},
        {"quiet_minutes_default", 22.5, 15},
        {"quiet_minutes_default", 1000, 120},
        {"quiet_minutes_default", "abc", 30},
        {"quiet_minutes_default", 0, 30},
        {"quiet_minutes_default", -60, 30},
        {"self_talk_texts", Json::array({"", "   ", 5, "5"}), Json::array({"5"})},
        {"self_talk_texts", Json::array({" a ", "a", nullptr}), Json::array({"a"})},
        {"self_talk_texts", "一句话", pet::config::initial_config_data()["self_talk_texts"]},
        {"self_talk_texts", Json::array({""}),
         pet::config::initial_config_data()["self_talk_texts"]},
        {"hotkey_open_chat", " alt + ctrl + p ", "Ctrl+Alt+P"},
        {"hotkey_look_screen", "p", ""},
        {"hotkey_screen_capture", 5, ""},
        {"network_probe_interval_seconds", 0.1, 0.5},
        {"network_probe_interval_seconds", "abc", 1.0},
        {"weather_city", " 北京市 ", "北京市"},
        {"weather_city_list", Json::array({"鹿城", "鹿城区", 3}), Json::array({"鹿城"})},
        {"weather_city_codes", Json::array(), Json::object()},
        {"context_menu_layout", Json::array(), nullptr},
        {"context_menu_layout", nullptr, nullptr},
        {"island_metrics", Json::array({"cpu", 1, "cpu", "mem"}), Json::array({"cpu", "mem"})},
        // left as stored
        {"pet_opacity", "half", "half"},
        {"rx", nullptr, nullptr},
        {"file_interpret", 7, 7},
    };
    for (const CleanCase& c : cases) {
        Json data = pet::config::initial_config_data();
        data[c.key] = c.stored;
        pet::config::normalize_pet_settings(data);
        // Compared in written form, so 1 and 1.0 differ.
        EXPECT_EQ(pet::json::dump(data[c.key]), pet::json::dump(c.expected))
            << c.key << " <- " << pet::json::dump(c.stored);
    }
}

TEST(NormalizePetSettings, OrdersTheSelfTalkIntervalsAfterClamping) {
    Json data = pet::config::initial_config_data();
    data["self_talk_min_interval"] = 100;
    data["self_talk_max_interval"] = 30;
    pet::config::normalize_pet_settings(data);
    EXPECT_EQ(data["self_talk_min_interval"], 30.0);
    EXPECT_EQ(data["self_talk_max_interval"], 100.0);

    data["self_talk_min_interval"] = 99999;
    data["self_talk_max_interval"] = 1;
    pet::config::normalize_pet_settings(data);
    EXPECT_EQ(data["self_talk_min_interval"], 5.0);
    EXPECT_EQ(data["self_talk_max_interval"], 3600.0);
}

TEST(NormalizePetSettings, FoldsTheRetiredNetworkSwitchIntoTheMetrics) {
    struct Case {
        Json switch_value;
        Json metrics;
        Json expected_metrics;
    };
    const std::vector<Case> cases = {
        {true, Json::array({"cpu"}), Json::array({"cpu", "network"})},
        {"yes", Json::array({"network", "cpu"}), Json::array({"network", "cpu"})},
        {true, "cpu", Json::array({"network"})},
        {false, Json::array({"cpu"}), Json::array({"cpu"})},
    };
    for (const Case& c : cases) {
        Json data = pet::config::initial_config_data();
        data["island_network_enabled"] = c.switch_value;
        data["island_metrics"] = c.metrics;
        pet::config::normalize_pet_settings(data);
        EXPECT_EQ(data["island_metrics"], c.expected_metrics) << pet::json::dump(c.metrics);
        EXPECT_EQ(data["island_network_enabled"], false);
    }
}

TEST(NormalizePetSettings, OldDefaultCacheSizeIsMigratedOnlyForOlderFiles) {
    struct Case {
        std::int64_t source_version;
        Json stored;
        Json expected;
    };
    const std::vector<Case> cases = {
        {3, 32, 8},     // the old factory value of an older file
        {1, "32", 8},   // a file without a version counts as version 1
        {3, 31, 31},    // any other choice of an older file stays
        {4, 32, 32},    // a user of this version may choose 32
        {4, 32.5, 32},  // and the value is still truncated and clamped
        {3, 100, 64},
    };
    for (const Case& c : cases) {
        Json data = pet::config::initial_config_data();
        data["first_frame_cache_max_mb"] = c.stored;
        pet::config::normalize_pet_settings(data, {.source_version = c.source_version});
        EXPECT_EQ(pet::json::dump(data["first_frame_cache_max_mb"]), pet::json::dump(c.expected))
            << "version " << c.source_version << " value " << pet::json::dump(c.stored);
    }
}

TEST(NormalizePetSettings, AddsCleanedDefaultsForAbsentKeysAndLeavesStoredKeysAlone) {
    Json data = Json::object();
    data["feature_activation"] = Json::object({{"x", 1}});
    pet::config::normalize_pet_settings(data);
    EXPECT_EQ(data["scale"], 0.72);
    EXPECT_EQ(data["show_dock_icon"], true);
    EXPECT_EQ(data["dialogue_mode"], "legacy");
    EXPECT_EQ(data["self_talk_image_dir"], "");  // an absent directory means none
    EXPECT_FALSE(data.contains("on_top"));       // left as stored: not added
    EXPECT_FALSE(data.contains("chat"));
    EXPECT_FALSE(data.contains("file_interpret"));  // cleaned only when it is an object
    EXPECT_EQ(data["feature_activation"], Json::object({{"x", 1}}));

    Json not_a_map = Json::array({1, 2});
    pet::config::normalize_pet_settings(not_a_map);
    ASSERT_TRUE(not_a_map.is_object());
    EXPECT_EQ(not_a_map["scale"], 0.72);
}

// Values a damaged or hand-edited file may hold.
std::vector<Json> hostile_values() {
    Json nested = Json::array({Json::array({Json::object({{"a", Json::array()}})}), nullptr});
    Json deep = Json::object();
    Json* cursor = &deep;
    for (int i = 0; i < 40; ++i) {
        (*cursor)["next"] = Json::object();
        cursor = &(*cursor)["next"];
    }
    return {nullptr,
            true,
            false,
            0,
            -1,
            -123456789012345LL,
            std::numeric_limits<std::uint64_t>::max(),
            -0.0,
            1e308,
            std::numeric_limits<double>::quiet_NaN(),
            std::numeric_limits<double>::infinity(),
            -std::numeric_limits<double>::infinity(),
            big_integer_of(400),
            big_integer_of(400, '-'),
            "",
            "   ",
            "true",
            "NaN",
            "-inf",
            "1e999",
            "\xff\xfe broken utf-8",
            "𝄞😀 non-BMP",
            std::string(5000, 'x'),
            Json::array(),
            Json::object(),
            nested,
            deep,
            Json::array({nullptr, 1, "a", Json::object({{"kind", 5}})}),
            Json::object({{"kind", Json::array()}, {"nodes", 5}, {"network", true}})};
}

TEST(NormalizePetSettings, NeverThrowsAndKeepsEveryKeyWhateverAKeyHolds) {
    const std::vector<Json> values = hostile_values();
    for (const auto& key : pet::config::config_key_table()) {
        for (const Json& value : values) {
            const std::string name(key.name);
            Json data = pet::config::initial_config_data();
            data[name] = value;
            ASSERT_NO_THROW(pet::config::normalize_pet_settings(data))
                << name << " <- " << pet::json::dump(value);
            ASSERT_EQ(data.size(), 175u) << name;
            // A second pass changes nothing: cleaned values are clean.
            const std::string once = pet::json::dump(data);
            pet::config::normalize_pet_settings(data);
            EXPECT_EQ(pet::json::dump(data), once) << name << " <- " << pet::json::dump(value);

            Json raw = Json::object({{name, value}, {"version", value}});
            Json snapshot;
            ASSERT_NO_THROW(snapshot = pet::config::normalize_pet_profile_snapshot(raw)) << name;
            EXPECT_EQ(snapshot.size(), 33u) << name;
        }
    }
}

TEST(PetProfileSnapshot, MigratesAnOldProfileAndKeepsOnlyPerPetKeys) {
    const Json raw = {{"version", 1},
                      {"scale", 2.0},
                      {"click_sound_path", "D:/sounds/pop.wav"},
                      {"on_top", false}};
    const Json snapshot = pet::config::normalize_pet_profile_snapshot(raw);

    ASSERT_EQ(snapshot.size(), 33u);
    std::size_t index = 0;
    for (auto it = snapshot.begin(); it != snapshot.end(); ++it, ++index) {
        EXPECT_EQ(it.key(), pet::config::per_pet_keys()[index]);
    }
    EXPECT_EQ(snapshot["scale"], 0.72);
    EXPECT_EQ(snapshot["click_sound_pack"],
              (Json{{"kind", "file"}, {"id", "custom"}, {"path", "D:/sounds/pop.wav"}}));
    EXPECT_FALSE(snapshot.contains("on_top"));
    EXPECT_FALSE(snapshot.contains("click_sound_path"));
    const Json factory = pet::config::initial_config_data();
    for (auto it = snapshot.begin(); it != snapshot.end(); ++it) {
        if (it.key() != "click_sound_pack") {
            EXPECT_EQ(it.value(), factory[it.key()]) << it.key();
        }
    }
}

TEST(PetProfileSnapshot, TakesCurrentValuesNullsOnlyWhereAcceptedAndCleansThem) {
    const Json pack = {{"kind", " Folder "}, {"id", "mine"}, {"path", "/p"}};
    const Json raw = {{"version", 4},
                      {"scale", 2.0},
                      {"rx", nullptr},
                      {"ry", 12},
                      {"playback_speed", nullptr},
                      {"drop_gravity", "on"},
                      {"self_talk_min_interval", 500},
                      {"self_talk_max_interval", 10},
                      {"click_sound_pack", pack},
                      {"click_sound_path", "/ignored.wav"}};
    const Json snapshot = pet::config::normalize_pet_profile_snapshot(raw);
    EXPECT_EQ(snapshot["scale"], 2.0);
    EXPECT_EQ(snapshot["rx"], nullptr);
    EXPECT_EQ(snapshot["ry"], 12);
    EXPECT_EQ(snapshot["playback_speed"], 1.0);  // a null is no value here
    EXPECT_EQ(snapshot["drop_gravity"], true);
    EXPECT_EQ(snapshot["self_talk_min_interval"], 10.0);
    EXPECT_EQ(snapshot["self_talk_max_interval"], 500.0);
    // The stored pack wins over the old path, cleaned by the pack rule.
    EXPECT_EQ(snapshot["click_sound_pack"],
              (Json{{"kind", "folder"}, {"id", "mine"}, {"path", "/p"}}));

    const Json defaults = pet::config::normalize_pet_profile_snapshot("not an object");
    EXPECT_EQ(defaults["scale"], 0.72);
    EXPECT_EQ(defaults["click_sound_pack"]["kind"], "builtin");
}

TEST(ConfigFileVersion, FollowsTheVersionRule) {
    struct Case {
        Json document;
        std::int64_t expected;
    };
    const std::vector<Case> cases = {
        {Json::object(), 1},
        {{{"version", nullptr}}, 1},
        {{{"version", 0}}, 1},
        {{{"version", 3}}, 3},
        {{{"version", 2.9}}, 2},
        {{{"version", " 2 "}}, 2},
        {{{"version", "2.5"}}, 1},
        {{{"version", true}}, 1},
        {{{"version", std::numeric_limits<double>::quiet_NaN()}}, 1},
        {{{"version", Json::array({4})}}, 1},
        {{{"version", -3}}, -3},
        {{{"version", big_integer_of(30)}}, std::numeric_limits<std::int64_t>::max()},
        {Json::array({{"version", 4}}), 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pet::config::config_file_version(c.document), c.expected)
            << pet::json::dump(c.document);
    }
}

}  // namespace
