#include "pet/coordination/feature_catalogue.h"

#include <algorithm>
#include <unordered_map>

namespace pet::features {
namespace {

using Names = std::vector<std::string>;

Names prefixed(const std::string& prefix, const Names& members) {
    Names out;
    out.reserve(members.size());
    for (const auto& member : members) {
        out.push_back(prefix + member);
    }
    return out;
}

Names concat(Names first, const Names& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

std::vector<FeatureSpec> build_catalogue() {
    const Names festival_keys = prefixed(
        "festival_",
        {"birthday", "custom_quotes_cn", "custom_quotes_west", "reminder_animation", "reminder_cn",
         "reminder_count", "reminder_enabled", "reminder_mode", "reminder_show_quote",
         "reminder_solar_terms", "reminder_speak", "reminder_times", "reminder_west"});
    const Names voice_keys = concat(prefixed("voice_chime_", {"custom_quotes_en",
                                                              "custom_quotes_zh",
                                                              "custom_times",
                                                              "doubao_pitch",
                                                              "doubao_speaker",
                                                              "enabled",
                                                              "mimo_model",
                                                              "mimo_style",
                                                              "mimo_voice",
                                                              "pitch",
                                                              "rate",
                                                              "sapi_rate",
                                                              "sapi_voice",
                                                              "schedule",
                                                              "show_bubble",
                                                              "show_quote",
                                                              "tts_backend",
                                                              "tts_fallback",
                                                              "voice",
                                                              "volume"}),
                                    {"self_talk_speak_enabled", "click_show_self_talk",
                                     "self_talk_voice_precache_enabled", "self_talk_texts"});
    const Names proactive_keys = prefixed(
        "proactive_screen.",
        {"enabled", "dry_run", "preset", "allow_when_mouse_through", "whitelist", "dwell_seconds",
         "require_idle", "min_idle_seconds", "cooldown_minutes", "daily_cap",
         "min_request_interval_seconds", "change_threshold", "prefer_free_provider", "pre_cue"});
    const Names agent_keys =
        concat(prefixed("agent_link.",
                        {"kyv", "claude", "cursor", "opencode", "custom_agents", "sound_enabled",
                         "sound_start_path", "sound_done_path", "sound_error_path", "sound_volume",
                         "sound_cooldown_seconds", "sound_start_enabled", "sound_done_enabled",
                         "sound_error_enabled"}),
               {"agent_cost_enabled", "pnpm_bin"});
    const Names vision_keys = concat(
        prefixed("chat.providers.<id>.", {"vision_same_as_chat", "vision_model", "vision_base_url",
                                          "vision_api_key_ref", "vision_api_key"}),
        {"hotkey_look_screen", "hotkey_screen_capture"});

    std::vector<FeatureSpec> c;
    c.push_back(
        FeatureSpec{.id = "weather",
                    .name = "天气",
                    .category = "生活",
                    .batch = 1,
                    .needs_network = true,
                    .menu_action_ids = {"weather", "weather_cities"},
                    .config_keys = {"weather_enabled", "weather_city", "weather_city_list",
                                    "weather_city_codes"},
                    .desc = "按城市查看实时天气，右键菜单里切换城市。",
                    .entry_names = {"「查看天气」「天气城市」"},
                    .search_aliases = {"天气", "天气预报", "气温", "城市", "weather", "forecast"}});
    c.push_back(FeatureSpec{
        .id = "divination",
        .name = "抽签",
        .category = "生活",
        .batch = 1,
        .optional_deps = {"voice"},
        .menu_action_ids = {"divination_draw"},
        .config_keys = {"divination_enabled", "divination_speak", "divination_hint",
                        "divination_state"},
        .desc = "每天抽一支签，可以念出来，也可以每天提醒一次。",
        .entry_names = {"「抽支签」"},
        .search_aliases = {"抽签", "每日一签", "求签", "运势", "divination", "fortune"}});
    c.push_back(FeatureSpec{.id = "todo",
                            .name = "待办提醒",
                            .category = "生活",
                            .batch = 1,
                            .optional_deps = {"voice"},
                            .menu_action_ids = {"todo_panel"},
                            .config_keys = {"todo_reminder_enabled", "todo_reminder_lead_minutes",
                                            "todo_reminder_speak"},
                            .desc = "到点提醒待办事项，可提前几分钟通知并语音播报。",
                            .entry_names = {"「待办提醒」面板与到点通知"},
                            .search_aliases = {"待办", "提醒", "任务", "todo", "reminder"}});
    c.push_back(
        FeatureSpec{.id = "festival",
                    .name = "节日提醒",
                    .category = "生活",
                    .batch = 1,
                    .optional_deps = {"voice"},
                    .menu_action_ids = {"festival_now", "festival_toggle"},
                    .config_keys = festival_keys,
                    .desc = "节日与节气提醒，支持自定义文案和生日提醒。",
                    .entry_names = {"「节日提醒」设置组与提醒气泡"},
                    .search_aliases = {"节日", "节气", "生日", "农历", "festival", "holiday"}});
    c.push_back(FeatureSpec{
        .id = "voice",
        .name = "语音",
        .category = "声音",
        .batch = 2,
        .needs_network = true,
        .needs_external_process = true,
        .menu_action_ids = {"voice_chime_now", "voice_chime_toggle"},
        .config_keys = voice_keys,
        .desc = "语音报时与台词朗读，可切换多种语音引擎。",
        .entry_names = {"「语音报时」「点击台词朗读」「助手回复朗读」"},
        .search_aliases = {"语音", "报时", "朗读", "朗读台词", "音色", "TTS", "voice", "speech"}});
    c.push_back(FeatureSpec{
        .id = "music",
        .name = "音乐",
        .category = "声音",
        .batch = 2,
        .needs_network = true,
        .needs_external_process = true,
        .menu_action_ids = {"music_pause", "music_next", "music_prev", "music_quit",
                            "music_lyric_align", "music_open_netease", "music_open_qqmusic",
                            "music_open_kugou", "music_open_soda"},
        .config_keys = {"music_sing_enabled", "music_sing_grace_seconds", "music_lyric_enabled",
                        "music_lyric_lead_seconds", "music_lyric_cache_limit",
                        "music_browser_media_enabled", "foobar_lyrics_enabled",
                        "foobar_title_format", "music_player_paths"},
        .desc = "跟着音乐唱歌、显示同步歌词，并能联动常见播放器。",
        .entry_names = {"「音乐」子菜单（唱歌/歌词/播放器）"},
        .search_aliases = {"音乐", "唱歌", "歌词", "播放器", "foobar", "music", "lyrics"}});
    c.push_back(
        FeatureSpec{.id = "chat",
                    .name = "AI 对话",
                    .category = "智能",
                    .batch = 3,
                    .needs_network = true,
                    .needs_paid = true,
                    .menu_action_ids = {"chat"},
                    .config_keys = {"chat", "chat_background", "modern_chat_background",
                                    "chat_background_opacity", "chat_background_fill",
                                    "modern_chat_background_opacity", "modern_chat_background_fill",
                                    "modern_chat_card_opacity", "chat_bg_crops", "chat_ui_style",
                                    "chat_follow_pet", "chat_always_on_top",
                                    "system_notifications_enabled", "hotkey_open_chat"},
                    .desc = "和桌宠聊天，支持多套模型服务与联网搜索。",
                    .entry_names = {"「AI 对话」聊天窗口与快捷聊天"},
                    .search_aliases = {"对话", "AI", "聊天", "模型", "API", "chat", "llm"}});
    c.push_back(FeatureSpec{
        .id = "file_interpret",
        .name = "文件解读",
        .category = "智能",
        .batch = 3,
        .requires_ = {"chat"},
        .needs_network = true,
        .needs_paid = true,
        .config_keys = {"file_interpret.enabled", "file_interpret.progress_interval_seconds"},
        .desc = "把文件拖到桌宠身上，让它读一遍并告诉你里面写了什么。",
        .entry_names = {"拖文件到桌宠身上解读"},
        .search_aliases = {"文件解读", "拖文件", "读文件", "文件识别", "file", "document"}});
    c.push_back(FeatureSpec{.id = "vision",
                            .name = "看看屏幕",
                            .category = "智能",
                            .batch = 3,
                            .requires_ = {"chat"},
                            .needs_network = true,
                            .needs_paid = true,
                            .needs_external_process = true,
                            .menu_action_ids = {"look_screen", "screen_capture"},
                            .config_keys = vision_keys,
                            .desc = "看一眼屏幕或框选一块区域截图，让 AI 描述、翻译或回答问题。",
                            .entry_names = {"「看看屏幕」「截图提问」及对应全局快捷键"},
                            .search_aliases = {"看看屏幕", "截图", "识屏", "视觉", "看图", "vision",
                                               "screenshot", "OCR"}});
    c.push_back(FeatureSpec{.id = "proactive",
                            .name = "主动识屏",
                            .category = "智能",
                            .batch = 3,
                            .requires_ = {"chat"},
                            .needs_network = true,
                            .needs_paid = true,
                            .menu_action_ids = {"proactive_screen"},
                            .config_keys = proactive_keys,
                            .desc = "你在某个窗口停留久了，它会主动看一眼并给出建议。",
                            .entry_names = {"「主动识屏」与停留建议气泡"},
                            .search_aliases = {"主动识屏", "主动", "看一眼", "建议", "proactive"}});
    c.push_back(FeatureSpec{
        .id = "agent_link",
        .name = "Agent 联动",
        .category = "联动",
        .batch = 3,
        .needs_network = true,
        .needs_external_process = true,
        .menu_action_ids = {"agent_link", "agent_cost"},
        .config_keys = agent_keys,
        .desc = "把 KYV、Claude Code、Cursor、OpenCode 的工作进度接到桌宠身上。",
        .entry_names = {"「Agent 联动」与状态气泡、「消费统计」"},
        .search_aliases = {"Agent", "联动", "KYV", "Claude", "Cursor", "OpenCode", "harness"}});
    c.push_back(FeatureSpec{
        .id = "dynamic_island",
        .name = "灵动岛",
        .category = "联动",
        .batch = 3,
        .optional_deps = {"chat", "agent_link"},
        .needs_network = true,
        .needs_external_process = true,
        .menu_action_ids = {"balance", "network_info"},
        .config_keys = {"dynamic_island", "island_metrics", "network_probe_interval_seconds",
                        "network_info_menu_enabled", "spawn_inherit_dynamic_island",
                        "click_show_balance", "game_fps_target_mode", "game_fps_process",
                        "balance_refresh_minutes", "balance_tier_labels_mode",
                        "balance_tier_label_peak", "balance_tier_label_idle",
                        "balance_tier_color_enabled"},
        .desc = "桌面胶囊，显示时间、网速、CPU/内存/显卡、游戏帧率和服务余额。",
        .entry_names = {"桌面胶囊（灵动岛）、「DeepSeek 余额」「网络信息」"},
        .search_aliases = {"灵动岛", "胶囊", "桌面组件", "网速", "帧率", "余额", "island", "FPS",
                           "balance"}});
    c.push_back(FeatureSpec{
        .id = "quick_launch",
        .name = "快捷启动",
        .category = "系统",
        .batch = 4,
        .needs_external_process = true,
        .menu_action_ids = {"quick_launch"},
        .config_keys = {"quick_launch_apps"},
        .desc = "在右键菜单里一键打开常用程序。",
        .entry_names = {"「快捷启动」子菜单"},
        .search_aliases = {"快捷启动", "启动器", "打开程序", "launcher", "quick launch"}});
    c.push_back(
        FeatureSpec{.id = "stream_capture",
                    .name = "直播捕获",
                    .category = "系统",
                    .batch = 4,
                    .config_keys = {"stream_capture_mode"},
                    .desc = "让 OBS 等直播软件能单独捕获桌宠窗口（兼容模式，重启后生效）。",
                    .entry_names = {"常规页「直播捕获（高级）」与捕获兼容模式"},
                    .search_aliases = {"直播", "捕获", "OBS", "推流", "capture", "stream"}});
    c.push_back(FeatureSpec{
        .id = "cross_screen",
        .name = "多屏跨屏",
        .category = "系统",
        .batch = 4,
        .config_keys = {"allow_cross_screen"},
        .desc = "允许桌宠被拖到其他显示器、在多个屏幕之间活动（重启后生效）。",
        .entry_names = {"常规页「允许桌宠跨屏」"},
        .search_aliases = {"跨屏", "多屏", "副屏", "显示器", "多显示器", "cross screen"}});
    c.push_back(FeatureSpec{
        .id = "system_tools",
        .name = "系统工具",
        .category = "系统",
        .batch = 4,
        .needs_external_process = true,
        .menu_action_ids = {"memory_trim", "harness"},
        .config_keys = {"mem_skip_foreground", "mem_min_size_mb", "harness_autostart",
                        "harness_launch_target"},
        .desc = "回收内存、启动或停止 KYV Harness 服务。",
        .entry_names = {"「回收内存」「Lorvane」"},
        .search_aliases = {"系统工具", "回收内存", "内存", "harness", "kyv 服务", "memory"}});
    return c;
}

int category_position(const std::string& category) {
    const auto it = std::find(CATEGORY_ORDER.begin(), CATEGORY_ORDER.end(), category);
    return static_cast<int>(it - CATEGORY_ORDER.begin());  // unlisted: past the end, last
}

}  // namespace

const std::vector<FeatureSpec>& feature_catalogue() {
    static const std::vector<FeatureSpec> catalogue = build_catalogue();
    return catalogue;
}

const std::vector<std::string>& migration_baseline() {
    static const std::vector<std::string> ids = [] {
        std::vector<std::string> out;
        for (const auto& f : feature_catalogue()) {
            out.push_back(f.id);
        }
        return out;
    }();
    return ids;
}

int feature_index(std::string_view id) {
    const auto& catalogue = feature_catalogue();
    for (int i = 0; i < static_cast<int>(catalogue.size()); ++i) {
        if (catalogue[i].id == id) {
            return i;
        }
    }
    return -1;
}

const FeatureSpec* find_feature(std::string_view id) {
    const int index = feature_index(id);
    return index < 0 ? nullptr : &feature_catalogue()[index];
}

std::vector<const FeatureSpec*> all_features() {
    std::vector<const FeatureSpec*> out;
    for (const auto& f : feature_catalogue()) {
        out.push_back(&f);
    }
    std::stable_sort(out.begin(), out.end(), [](const FeatureSpec* a, const FeatureSpec* b) {
        if (a->batch != b->batch) {
            return a->batch < b->batch;
        }
        return category_position(a->category) < category_position(b->category);
    });
    return out;
}

std::optional<std::string> feature_for_action(std::string_view action_id) {
    // Built on first use; the first caller is the GUI thread's menu build.
    static const std::unordered_map<std::string, std::string> owners = [] {
        std::unordered_map<std::string, std::string> map;
        for (const auto& f : feature_catalogue()) {
            for (const auto& action : f.menu_action_ids) {
                map.emplace(action, f.id);
            }
        }
        return map;
    }();
    const auto it = owners.find(std::string(action_id));
    if (it == owners.end()) {
        return std::nullopt;
    }
    return it->second;
}

}  // namespace pet::features
