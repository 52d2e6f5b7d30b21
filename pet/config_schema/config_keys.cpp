#include "pet/config_schema/config_keys.h"

#include <concepts>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>

#include "pet/base/pet_scale.h"
#include "pet/base/web_addresses.h"
#include "pet/config_schema/chat_window_keys.h"
#include "pet/config_schema/config_group_defaults.h"
#include "pet/config_schema/config_groups.h"
#include "pet/config_schema/typed_keys.h"
#include "pet/media/catalogue.h"
#include "pet/monitors/network_probe_interval.h"
#include "pet/motion/collision_types.h"
#include "pet/motion/physics.h"
#include "pet/music/music_players.h"
#include "pet/weather/city_names.h"

namespace pet::config {

namespace {

using Form = ChoiceForm;

// The rules of feature-owned values, in the cleaner form the table carries.
Json clean_probe_interval(const Json& value) {
    return pet::monitors::clamp_interval(value);
}
Json clean_city_name(const Json& value) {
    return pet::weather::normalize_city_name(value).toStdString();
}

// Builds one row of the table; each call reads as the row's columns.
class Row {
  public:
    Row(std::string_view name, Json default_value) {
        key_.name = name;
        key_.default_value = std::move(default_value);
    }
    // A row of a typed handle: its default must already be of the handle's
    // type (the deleted template refuses any conversion).
    Row(FlagKey key, bool value) : Row(key.name, value) { typed(SettingType::Flag); }
    Row(NumberKey key, double value) : Row(key.name, value) { typed(SettingType::Number); }
    Row(IntegerKey key, std::int64_t value) : Row(key.name, value) { typed(SettingType::Integer); }
    Row(TextKey key, std::string_view value) : Row(key.name, std::string(value)) {
        typed(SettingType::Text);
    }
    template <class T, class Default>
    requires(!std::same_as<T, std::string>) Row(TypedKey<T> key, Default value)
    = delete;

    Row& pet() { return scope(KeyScope::Pet); }
    Row& slot() { return scope(KeyScope::Slot); }
    Row& null_ok() {
        key_.accepts_null = true;
        return *this;
    }
    Row& on_set() {
        key_.clean_on_set = true;
        return *this;
    }
    Row& step(int pass_step) {
        key_.pass_step = pass_step;
        return *this;
    }
    Row& rule(ValueRule rule) {
        key_.rule = rule;
        return *this;
    }
    Row& zero_is_default() {
        key_.zero_is_default = true;
        return *this;
    }
    Row& number(double minimum, double maximum) {
        return range(ValueRule::Number, minimum, maximum);
    }
    Row& integer(double minimum, double maximum) {
        return range(ValueRule::Integer, minimum, maximum);
    }
    Row& toggle() { return rule(ValueRule::Switch); }
    Row& truthy() { return rule(ValueRule::Truthy); }
    Row& choice(std::vector<std::string_view> words, ChoiceForm form) {
        key_.choices = std::move(words);
        key_.choice_form = form;
        return rule(ValueRule::Choice);
    }
    Row& text(int max_chars, NonText non_text) {
        key_.max_chars = max_chars;
        key_.non_text = non_text;
        return rule(ValueRule::Text);
    }
    Row& group(GroupCleaner cleaner) {
        key_.group = cleaner;
        return rule(ValueRule::Group);
    }
    Row& group_of_objects(GroupCleaner cleaner) {
        key_.group_objects_only = true;
        return group(cleaner);
    }
    Row& merged_on_load(GroupCleaner merge) {
        key_.group = merge;
        return rule(ValueRule::MergedOnLoad);
    }

    operator ConfigKey() const { return key_; }

  private:
    void typed(SettingType type) { key_.value_type = type; }
    Row& scope(KeyScope scope) {
        key_.scope = scope;
        return *this;
    }
    Row& range(ValueRule rule, double minimum, double maximum) {
        key_.minimum = minimum;
        key_.maximum = maximum;
        key_.rule = rule;
        return *this;
    }

    ConfigKey key_;
};

Json default_self_talk_texts() {
    Json lines = Json::array();
    for (std::string_view line : DEFAULT_SELF_TALK_TEXTS) {
        lines.push_back(std::string(line));
    }
    return lines;
}

std::vector<std::string_view> throw_strength_names() {
    std::vector<std::string_view> names;
    for (const motion::ThrowStrengthCap& entry : motion::THROW_STRENGTH_CAPS) {
        names.emplace_back(entry.name);
    }
    return names;
}

// Steps of the cleaning pass (ConfigKey::pass_step): 1 the launch target
// and dialogue, 2 the per-pet value rules, 3 window and spawn switches, 4
// menus, hotkeys, chat window and island look, 5 island data (then the
// retired network switch is folded), 6 everything else.
std::vector<ConfigKey> build_table() {
    const Json empty_object = Json::object();
    const Json empty_list = Json::array();
    const std::vector<std::string_view> chat_fills = {"cover", "contain", "stretch"};
    using media::DEFAULT_CHARACTER;
    using music::FOOBAR_FORMAT_MAX_CHARS;
    using music::LEAD_MAX_SECONDS;
    using music::LEAD_MIN_SECONDS;
    using music::LYRIC_LEAD_SECONDS;

    return {
        // Document and feature modules. The store rewrites `version` on
        // every load and save.
        Row("version", CONFIG_FORMAT_VERSION),
        Row("feature_activation", nullptr).null_ok(),

        // Pet identity and placement.
        Row("rx", nullptr).pet().null_ok(),
        Row("ry", nullptr).pet().null_ok(),
        Row("screen_name", nullptr).pet().null_ok(),
        Row("facing", "left").pet(),
        Row(keys::SCALE, DEFAULT_PET_SCALE).pet().number(MIN_PET_SCALE, MAX_PET_SCALE).step(2),
        Row(keys::CHARACTER, DEFAULT_CHARACTER).pet(),
        Row("user_customized", false).slot(),

        // New pets.
        Row(keys::SPAWN_INHERIT_SIZE, true).toggle().on_set().step(3),
        Row(keys::SPAWN_SCALE, DEFAULT_PET_SCALE)
            .number(MIN_PET_SCALE, MAX_PET_SCALE)
            .on_set()
            .step(3),
        Row("spawn_inherit_dynamic_island", false).toggle().on_set().step(3),

        // Window and desktop behaviour.
        Row("on_top", true),
        Row("show_dock_icon", true).truthy().step(3),
        Row("no_move", false),
        Row("mouse_through", false),
        Row("cursor_hidden_passthrough", true).toggle().step(3),
        Row("lock_position", false),
        Row("shift_drag", false),
        Row("pet_opacity", 100),
        Row("auto_hide_fullscreen", true),
        Row(keys::ALLOW_CROSS_SCREEN, false).toggle().step(3),
        Row(keys::STREAM_CAPTURE_MODE, false),

        // Animation and media.
        // One rule for the stored value and for what the pets apply, so a
        // value the settings accept is the value the pet plays at.
        Row(keys::PLAYBACK_SPEED, 1.0).pet().number(0.25, 3.0).zero_is_default().on_set().step(2),
        Row("animation_gap_seconds", 0.0).number(0.0, 3600.0).on_set().step(3),
        Row(keys::IDLE_LOW_FPS_ENABLED, false).toggle().on_set().step(6),
        Row("idle_low_fps_threshold", 30.0).number(1.0, 3600.0).on_set().step(6),
        Row(keys::MEDIA_PREWARM, "balanced")
            .choice({"full", "minimal", "balanced"}, Form::TrimmedLowered)
            .on_set()
            .step(6),
        Row(keys::FIRST_FRAME_CACHE_MAX_MB, std::int64_t{8})
            .rule(ValueRule::CacheSizeMb)
            .on_set()
            .step(6),
        Row(keys::PREDICT_PREWARM_LEAD_MS, std::int64_t{350})
            .integer(200, 600)
            .zero_is_default()
            .on_set()
            .step(6),
        Row("ffmpeg_recycle_minutes", 10).pet().rule(ValueRule::RecycleMinutes).on_set().step(2),
        Row(keys::EXPERIMENTAL_SHARED_DECODE, true).toggle().step(6),

        // Motion, throwing and collision.
        Row("drag_physics", false).pet(),
        Row("drop_gravity", false).pet().toggle().on_set().step(2),
        Row("throw_strength", motion::DEFAULT_THROW_STRENGTH)
            .pet()
            .choice(throw_strength_names(), Form::TrimmedLowered)
            .on_set()
            .step(2),
        Row(keys::SLINGSHOT_ENABLED, true).truthy().on_set().step(6),
        Row(keys::GOLDEN_SPIN_ON_CLICK, false).toggle().step(6),
        Row(keys::GOLDEN_SPIN_DIRECT, false).toggle().step(6),
        Row(keys::EDGE_PROBE_ENABLED, false).toggle().step(6),
        Row("collision_enabled", true).pet().toggle().step(2),
        Row("collision_restitution", motion::DEFAULT_RESTITUTION).number(0.0, 1.0).step(6),
        Row("collision_friction", motion::DEFAULT_FRICTION).number(0.0, 0.3).step(6),
        Row("collision_mass_scale", motion::DEFAULT_MASS_SCALE).number(0.5, 2.0).step(6),
        Row("collision_impulse_cap", motion::DEFAULT_IMPULSE_CAP).number(1000.0, 12000.0).step(6),
        Row("collision_sound_enabled", true).pet().truthy().on_set().step(2),
        Row("collision_sound_volume", 0.7).pet().number(0.0, 1.0).on_set().step(2),

        // Self-talk and bubbles. The two intervals are ordered after both
        // are cleaned (see the pass).
        Row("self_talk_enabled", false).pet().truthy().on_set().step(2),
        Row("self_talk_min_interval", DEFAULT_SELF_TALK_MIN_INTERVAL)
            .pet()
            .number(5.0, 3600.0)
            .on_set()
            .step(2),
        Row("self_talk_max_interval", DEFAULT_SELF_TALK_MAX_INTERVAL)
            .pet()
            .number(5.0, 3600.0)
            .on_set()
            .step(2),
        Row("self_talk_duration_seconds", DEFAULT_SELF_TALK_DURATION_SECONDS)
            .pet()
            .number(1.0, 300.0)
            .on_set()
            .step(2),
        Row("self_talk_image_scale", 100).pet().integer(50, 300).on_set().step(2),
        Row("self_talk_image_chance", DEFAULT_SELF_TALK_IMAGE_CHANCE)
            .pet()
            .integer(0, 100)
            .on_set()
            .step(2),
        Row("self_talk_image_dir", "assets/dev_aruv_ivi_dazo")
            .pet()
            .text(500, NonText::AsText)
            .on_set()
            .step(2),
        Row("self_talk_texts", default_self_talk_texts())
            .pet()
            .rule(ValueRule::SelfTalkTexts)
            .on_set()
            .step(2),
        Row("self_talk_bubble_style", DEFAULT_SELF_TALK_BUBBLE_STYLE)
            .pet()
            .choice({"paper_left", "classic_top", "glass_right", "breath_bubble", "soft_blue_top"},
                    Form::Exact)
            .on_set()
            .step(2),
        Row("bubble_text_scale", 100).pet().integer(50, 300).on_set().step(2),
        Row("click_show_balance", false).pet(),
        Row("click_show_self_talk", false).pet(),
        Row("self_talk_speak_enabled", false).pet().toggle().step(2),
        Row("self_talk_voice_precache_enabled", false).toggle().on_set().step(3),

        // Dialogue, role-play and characters.
        Row("dialogue_mode", "legacy")
            .choice({"custom", "legacy", "raviz_ored"}, Form::Lowered)
            .step(1),
        Row("dialogue_phrases", empty_object).group(clean_dialogue_phrases).step(1),
        Row("dialogue_last_scope", ""),
        Row(keys::ROLEPLAY_ENABLED, false).pet().toggle().step(2),
        Row(keys::ROLEPLAY_SCENE, "").pet().text(ROLEPLAY_SCENE_MAX_CHARS, NonText::Empty).step(2),
        Row(keys::ROLEPLAY_CAST, "").pet().text(ROLEPLAY_CAST_MAX_CHARS, NonText::Empty).step(2),
        Row("character_aliases", empty_object),
        Row("character_profiles", empty_object).group(clean_character_profiles).on_set().step(4),

        // Click sounds.
        Row("click_sound_enabled", true).pet().truthy().on_set().step(2),
        Row("click_sound_pack", click_sound_pack_defaults())
            .pet()
            .group(clean_click_sound_pack)
            .on_set()
            .step(2),
        Row("click_sound_volume", 0.7).pet().number(0.0, 1.0).on_set().step(2),

        // Menus. A null layout means the default layout.
        Row("context_menu_layout", nullptr)
            .null_ok()
            .group(clean_context_menu_layout)
            .on_set()
            .step(4),
        Row("context_menu_appearance", context_menu_appearance_defaults())
            .group(clean_context_menu_appearance)
            .on_set()
            .step(4),
        Row("menu_easter_egg", menu_easter_egg_defaults())
            .group(clean_menu_easter_egg)
            .on_set()
            .step(4),
        Row("anim_menu_stay_open", false).toggle().on_set().step(4),
        Row("quick_launch_apps", quick_launch_apps_defaults())
            .group(clean_quick_launch_apps)
            .on_set()
            .step(4),
        Row(WEB_ADDRESSES_KEY, web_addresses_defaults())
            .group(clean_web_addresses)
            .on_set()
            .step(4),

        // Quiet mode, notifications, hotkeys and system services.
        Row("quiet_minutes_default", DEFAULT_QUIET_MINUTES)
            .rule(ValueRule::QuietMinutes)
            .on_set()
            .step(6),
        Row("quiet_also_on_fullscreen", DEFAULT_QUIET_ALSO_ON_FULLSCREEN).toggle().on_set().step(6),
        Row(keys::SYSTEM_NOTIFICATIONS_ENABLED, true).toggle().step(6),
        Row("hotkey_open_chat", "").rule(ValueRule::Hotkey).step(4),
        Row("hotkey_look_screen", "").rule(ValueRule::Hotkey).step(4),
        Row("hotkey_screen_capture", "").rule(ValueRule::Hotkey).step(4),
        Row(keys::AUTOSTART_WANTED, false),
        Row("settings_process_isolation", true).toggle().step(6),
        Row("mem_skip_foreground", true).toggle().on_set().step(6),
        Row("mem_min_size_mb", 50.0).number(0.0, 8192.0).on_set().step(6),

        // Agent link and the agent host.
        Row("agent_link", agent_link_defaults()).group(clean_agent_link).on_set().step(6),
        Row("agent_cost_enabled", false).toggle().on_set().step(6),
        Row("harness_autostart", false),
        Row("harness_launch_target", "auto")
            .choice({"auto", "service", "web", "desktop"}, Form::TrimmedLowered)
            .step(1),
        Row("pnpm_bin", ""),

        // Chat, its windows and the features built on it.
        Row("chat", chat_defaults()).merged_on_load(merge_chat_data),
        Row(keys::CHAT_UI_STYLE, "modern").choice({"modern", "classic"}, Form::Exact).step(4),
        Row(keys::CHAT_FOLLOW_PET, false),
        Row(keys::CHAT_ALWAYS_ON_TOP, false).truthy().on_set().step(4),
        Row(keys::CHAT_BACKGROUND, ""),
        Row(keys::CHAT_BACKGROUND_OPACITY, std::int64_t{100}).integer(10, 100).step(6),
        Row(keys::CHAT_BACKGROUND_FILL, "cover").choice(chat_fills, Form::Exact).step(6),
        Row(keys::MODERN_CHAT_BACKGROUND, ""),
        Row(keys::MODERN_CHAT_BACKGROUND_OPACITY, std::int64_t{100}).integer(10, 100).step(6),
        Row(keys::MODERN_CHAT_BACKGROUND_FILL, "cover").choice(chat_fills, Form::Exact).step(6),
        Row(keys::MODERN_CHAT_CARD_OPACITY, std::int64_t{84}).integer(10, 100).step(6),
        Row("chat_bg_crops", empty_object),
        Row("chat_reply_voice_enabled", false),
        Row(keys::CHAT_MEMORY_ENABLED, true),
        Row(keys::CHAT_MEMORY_AUTO_EXTRACT, true),
        Row(keys::CHAT_MEMORY_EXTRACT_INTERVAL, std::int64_t{5}).integer(1, 20).step(6),
        Row("proactive_screen", proactive_screen_defaults()).merged_on_load(merge_proactive_screen),
        Row("file_interpret", file_interpret_defaults())
            .group_of_objects(clean_file_interpret)
            .on_set()
            .step(6),

        // Dynamic island, monitors and the account balance. The retired
        // network switch is folded into the metric list (see the pass).
        Row("dynamic_island", dynamic_island_defaults())
            .group(clean_dynamic_island)
            .on_set()
            .step(4),
        Row("island_metrics", empty_list).group(clean_island_metrics).on_set().step(5),
        Row("island_network_enabled", false).toggle().on_set().step(5),
        Row("network_probe_interval_seconds", monitors::DEFAULT_INTERVAL_SECONDS)
            .group(clean_probe_interval)
            .on_set()
            .step(5),
        Row("network_info_menu_enabled", true).toggle().on_set().step(5),
        Row("game_fps_target_mode", "foreground")
            .choice({"foreground", "process"}, Form::Trimmed)
            .on_set()
            .step(6),
        Row("game_fps_process", "").group(clean_game_fps_process).on_set().step(6),
        Row("balance_refresh_minutes", 0),
        Row("balance_tier_labels_mode", "default"),
        Row("balance_tier_label_peak", ""),
        Row("balance_tier_label_idle", ""),
        Row("balance_tier_color_enabled", true),

        // Music and lyrics.
        Row("music_sing_enabled", false).toggle().on_set().step(6),
        Row("music_sing_grace_seconds", 6.0).number(1.0, 3600.0).on_set().step(6),
        Row("music_lyric_enabled", false).toggle().on_set().step(6),
        Row("music_lyric_lead_seconds", LYRIC_LEAD_SECONDS)
            .number(LEAD_MIN_SECONDS, LEAD_MAX_SECONDS)
            .on_set()
            .step(6),
        Row("music_lyric_cache_limit", 2000).integer(1, 100000).on_set().step(6),
        Row("music_browser_media_enabled", false).toggle().on_set().step(6),
        Row("foobar_lyrics_enabled", false).toggle().on_set().step(6),
        Row("foobar_title_format", "")
            .text(FOOBAR_FORMAT_MAX_CHARS, NonText::Empty)
            .on_set()
            .step(6),
        Row("music_player_paths", empty_object).group(clean_music_player_paths).on_set().step(6),

        // Voice chimes and speech synthesis: the voice subsystem cleans on use.
        Row("voice_chime_enabled", false),
        Row("voice_chime_schedule", "hourly"),
        Row("voice_chime_custom_times", ""),
        Row("voice_chime_voice", "zh-CN-XiaoxiaoNeural"),
        Row("voice_chime_rate", 0),
        Row("voice_chime_pitch", 0),
        Row("voice_chime_volume", 80),
        Row("voice_chime_show_bubble", true),
        Row("voice_chime_show_quote", true),
        Row("voice_chime_custom_quotes_zh", ""),
        Row("voice_chime_custom_quotes_en", ""),
        Row("voice_chime_tts_backend", "edge"),
        Row("voice_chime_tts_fallback", true),
        Row("voice_chime_mimo_model", "mimo-v2.5-tts"),
        Row("voice_chime_mimo_voice", "冰糖"),
        Row("voice_chime_mimo_style", ""),
        Row("voice_chime_sapi_voice", ""),
        Row("voice_chime_sapi_rate", 0),
        Row("voice_chime_doubao_speaker", "zh_female_peiqi_uranus_bigtts"),
        Row("voice_chime_doubao_pitch", 15),

        // Reminders.
        Row("todo_reminder_enabled", true).toggle().on_set().step(6),
        Row("todo_reminder_lead_minutes", 5).integer(0, 60).on_set().step(6),
        Row("todo_reminder_speak", false).toggle().on_set().step(6),
        Row("festival_reminder_enabled", false),
        Row("festival_reminder_cn", true),
        Row("festival_reminder_solar_terms", true),
        Row("festival_reminder_west", true),
        Row("festival_reminder_mode", "times"),
        Row("festival_reminder_count", 2),
        Row("festival_reminder_times", "09:00"),
        Row("festival_reminder_show_quote", true),
        Row("festival_reminder_speak", false),
        Row("festival_reminder_animation", true),
        Row("festival_birthday", ""),
        Row("festival_custom_quotes_cn", ""),
        Row("festival_custom_quotes_west", ""),
        Row("divination_enabled", true),
        Row("divination_speak", false),
        Row("divination_hint", true),
        Row("divination_state", empty_object),
        Row("weather_enabled", true).toggle().on_set().step(6),
        Row("weather_city", "").group(clean_city_name).on_set().step(6),
        Row("weather_city_list", empty_list)
            .group(pet::weather::normalize_city_list)
            .on_set()
            .step(6),
        Row("weather_city_codes", empty_object)
            .group(pet::weather::normalize_city_codes)
            .on_set()
            .step(6),
    };
}

}  // namespace

const std::vector<ConfigKey>& config_key_table() {
    static const std::vector<ConfigKey> table = build_table();
    return table;
}

const ConfigKey* find_config_key(std::string_view name) {
    static const std::unordered_map<std::string_view, const ConfigKey*> index = [] {
        std::unordered_map<std::string_view, const ConfigKey*> rows;
        for (const ConfigKey& key : config_key_table()) {
            rows.emplace(key.name, &key);
        }
        return rows;
    }();
    const auto found = index.find(name);
    return found == index.end() ? nullptr : found->second;
}

Json initial_config_data() {
    // Built once: inserting into an ordered map searches it linearly, a copy
    // does not.
    static const Json factory = [] {
        Json data = Json::object();
        for (const ConfigKey& key : config_key_table()) {
            data[std::string(key.name)] = key.default_value;
        }
        return data;
    }();
    return factory;
}

const std::vector<std::string_view>& per_pet_keys() {
    static const std::vector<std::string_view> keys = [] {
        std::vector<std::string_view> names;
        for (const ConfigKey& key : config_key_table()) {
            if (key.scope == KeyScope::Pet) {
                names.push_back(key.name);
            }
        }
        return names;
    }();
    return keys;
}

bool is_per_pet_key(std::string_view name) {
    const ConfigKey* key = find_config_key(name);
    return key != nullptr && key->scope == KeyScope::Pet;
}

}  // namespace pet::config
