// The Menu Action Model's one table: for each of the 50 ids its label, its
// default icon, what it builds, when it is shown and when it is greyed with
// the reason why.
#include <QtCore/QtGlobal>
#include <QtWidgets/QMenu>
#include <QtWidgets/QWidgetAction>

#include "pet/base/config_value_rules.h"
#include "pet/base/web_addresses.h"
#include "pet/menu/animation_submenus.h"
#include "pet/menu/dozedeviv_entry.h"
#include "pet/menu/menu_action_registry.h"
#include "pet/menu/menu_entries.h"
#include "pet/menu/menu_host.h"
#include "pet/menu/menu_leaf_agent_link.h"
#include "pet/menu/menu_leaf_commands.h"
#include "pet/menu/menu_leaf_pet_controls.h"
#include "pet/menu/menu_leaf_quiet_mode.h"
#include "pet/menu/menu_music_entries.h"
#include "pet/menu/quick_launch_menu.h"
#include "pet/menu/registry_entry_builders.h"

namespace pet::menu {
namespace {

using pet::config::is_truthy;

#if defined(Q_OS_WIN)
constexpr bool WINDOWS = true;
#else
constexpr bool WINDOWS = false;
#endif

MenuHostRule offers(std::function<void()> MenuHost::*member) {
    return [member](MenuHost& host) { return static_cast<bool>(host.*member); };
}
MenuHostRule offers(std::function<void(MenuHost&)> MenuHost::*member) {
    return [member](MenuHost& host) { return static_cast<bool>(host.*member); };
}

bool config_flag(MenuHost& host, const char* key, bool fallback) {
    return is_truthy(host.cfg().get(key, fallback));
}

bool music_lyric_on(MenuHost& host) {
    return config_flag(host, "music_lyric_enabled", false);
}

bool easter_egg_enabled(MenuHost& host) {
    const Json egg = host.cfg().get("menu_easter_egg", Json::object());
    if (!egg.is_object()) {
        return true;
    }
    const auto it = egg.find("enabled");
    return it == egg.end() || is_truthy(*it);
}

bool weather_menu_enabled(MenuHost& host) {
    return config_flag(host, "weather_enabled", true);
}

bool windows_only(MenuHost&) {
    return WINDOWS;
}

// Each leaf family's builder takes an icons flag; the registry's entries
// show their icons (an alias or a node may replace them afterwards).
template <typename Result>
MenuActionBuilder with_icons(Result* (*build)(QMenu*, MenuHost&, bool)) {
    return [build](QMenu* menu, MenuHost& host) -> QObject* { return build(menu, host, true); };
}

QObject* animations_hub(QMenu* menu, MenuHost& host) {
    QMenu* hub = add_submenu(menu, QStringLiteral("播放动画"), QStringLiteral("play"));
    build_animation_categories(hub, host, /*icons=*/false, /*leaf_role_icons=*/true);
    return hub;
}

QObject* dozedeviv(QMenu* menu, MenuHost& host) {
    return add_dozedeviv_entry(menu, host.cfg().get("menu_easter_egg", Json::object()));
}

QObject* quick_launch(QMenu* menu, MenuHost& host) {
    return add_quick_launch_menu(menu, host);
}

// A family that is not part of this build: its entries stay out of the
// menu and nothing else changes.
QObject* not_built(QMenu*, MenuHost&) {
    return nullptr;
}

MenuActionSpec action(const char* id, const char* label, const char* icon, MenuActionBuilder build,
                      MenuHostRule available = {}) {
    MenuActionSpec spec;
    spec.id = id;
    spec.label = QString::fromUtf8(label);
    spec.icon = QString::fromUtf8(icon);
    spec.build = std::move(build);
    spec.available = std::move(available);
    return spec;
}

MenuActionSpec greyed(MenuActionSpec spec, MenuHostRule enabled, const char* reason) {
    spec.enabled = std::move(enabled);
    spec.disabled_reason = QString::fromUtf8(reason);
    return spec;
}

MenuActionSpec music(const char* id, const char* label, const char* icon, MenuActionBuilder build) {
    return action(id, label, icon, std::move(build), music_lyric_on);
}

constexpr char WEATHER_DISABLED_REASON[] = "天气功能已在设置中关闭";

std::vector<MenuActionSpec> build_rows() {
    using H = MenuHost;
    return {
        greyed(action("dozedeviv", "厉害了我的鲸", "pet", dozedeviv), easter_egg_enabled,
               "彩蛋入口已在设置中停用"),
        action("chat", "AI 对话", "chat", host_command_entry("AI 对话", "chat", &H::on_open_chat),
               offers(&H::on_open_chat)),
        action("look_screen", "看看屏幕", "screen", with_icons(add_look_screen),
               offers(&H::on_look_screen)),
        action("screen_capture", "截图提问", "size", with_icons(add_screen_capture_menu),
               offers(&H::on_screen_capture)),
        action("animations_hub", "播放动画", "play", animations_hub),
        action("character", "切换角色", "character", with_icons(build_character_menu)),
        action("playback_speed", "播放速率", "speed", with_icons(build_speed_menu)),
        action("size", "大小", "size", with_icons(build_size_menu)),
        action("drag_physics", "拖动物理", "physics", with_icons(add_drag_physics)),
        action("no_move", "不移动", "pause", with_icons(add_no_move)),
        action("on_top", "窗口置顶", "pin", with_icons(add_on_top)),
        action("autostart", "开机自启", "autostart", with_icons(add_autostart)),
        action("return_corner", "回到右下角", "corner", with_icons(add_return_corner)),
        action("hide_pet", "隐藏桌宠", "hide", with_icons(add_hide_pet)),
        action("spawn_pet", "生小zu", "spawn", with_icons(add_spawn_pet), offers(&H::on_spawn_pet)),
        action("clear_spawned_pets", "退出子zu", "clear", with_icons(add_clear_spawned_pets),
               offers(&H::on_clear_spawned_pets)),
        action("agent_cost", "显示本轮消费", "balance", with_icons(add_agent_cost)),
        music("music_pause", "暂停 / 播放", "pause", with_icons(add_music_pause)),
        music("music_next", "切歌", "play", with_icons(add_music_next)),
        music("music_prev", "上一首", "play", with_icons(add_music_prev)),
        music("music_quit", "退出音乐模式", "stop", with_icons(add_music_quit)),
        greyed(music("music_lyric_align", "歌词对齐", "play", with_icons(add_music_lyric_align)),
               music_align_ready, "当前不需要手动对齐（播放器会上报进度，或还没有歌词）"),
        action("music_open_netease", "打开网易云并播放", "play",
               with_icons(add_music_open_netease)),
        action("music_open_qqmusic", "打开QQ音乐并播放", "play",
               with_icons(add_music_open_qqmusic)),
        action("music_open_kugou", "打开酷狗音乐并播放", "play", with_icons(add_music_open_kugou)),
        action("music_open_soda", "打开汽水音乐并播放", "play", with_icons(add_music_open_soda)),
        // Shown only where the trimming service can trim.
        action("memory_trim", "回收内存", "clear", with_icons(add_memory_trim),
               [](MenuHost&) { return memory_trim_supported(); }),
        action("golden_spin", "黄金回旋", "play", with_icons(add_golden_spin),
               offers(&H::trigger_golden_spin)),
        action("edge_probe", "边缘探头", "corner", with_icons(add_edge_probe)),
        greyed(
            action("quick_launch", "快捷启动", "application", quick_launch),
            [](MenuHost& host) { return !configured_quick_apps(host.cfg()).empty(); },
            "尚未配置快捷启动应用"),
        action("balance", "DeepSeek 余额", "balance", with_icons(add_balance),
               offers(&H::on_show_balance)),
        action("harness", "启动 Lorvane", "harness", with_icons(add_harness),
               [](MenuHost& host) { return host.chat_build_capable; }),
        action("deepseek_web", "打开网页版 DeepSeek", "web", with_icons(add_deepseek_web)),
        action("check_update", "检查更新", "update",
               host_command_entry("检查更新", "update", &H::on_check_update),
               offers(&H::on_check_update)),
        action("github_project", "GitHub 项目页", "web",
               web_page_entry("GitHub 项目页", "web", PROJECT_REPO_FIELD)),
        action("quark_download", "夸克网盘下载", "download",
               web_page_entry("夸克网盘下载", "download", PROJECT_DOWNLOAD_FIELD), windows_only),
        action("agent_link", "Agent 联动", "automation", with_icons(add_agent_link_menu)),
        action("proactive_screen", "主动识屏", "screen", with_icons(add_proactive_menu),
               [](MenuHost& host) { return WINDOWS && static_cast<bool>(host.on_open_chat); }),
        action("quiet_mode", "免打扰", "pause", with_icons(add_quiet_mode_menu)),
        action("modern_settings", "桌宠设置", "settings",
               host_command_entry("桌宠设置", "settings", &H::on_open_modern_settings),
               offers(&H::on_open_modern_settings)),
        action("todo_panel", "待办提醒", "todo",
               host_command_entry("待办提醒", "todo", &H::on_open_todo_panel),
               offers(&H::on_open_todo_panel)),
        // These entries say their own text, which follows the state; the
        // layout editor names them by id.
        action("voice_chime_now", "", "chat",
               host_command_entry("立即报时", "chat", &H::on_voice_chime_now),
               offers(&H::on_voice_chime_now)),
        action("voice_chime_toggle", "", "chat",
               flag_toggle_entry("voice_chime_enabled", "关闭语音报时", "启用语音报时", "chat",
                                 &H::on_toggle_voice_chime),
               offers(&H::on_toggle_voice_chime)),
        action("festival_now", "", "todo",
               host_command_entry("今日节日", "todo", &H::on_festival_now),
               offers(&H::on_festival_now)),
        action("festival_toggle", "", "todo",
               flag_toggle_entry("festival_reminder_enabled", "关闭节日提醒", "启用节日提醒",
                                 "todo", &H::on_toggle_festival),
               offers(&H::on_toggle_festival)),
        action("divination_draw", "", "todo",
               host_command_entry("抽支签", "todo", &H::on_divination_draw),
               offers(&H::on_divination_draw)),
        greyed(action("weather", "查看天气", "weather", not_built, offers(&H::on_show_weather)),
               weather_menu_enabled, WEATHER_DISABLED_REASON),
        greyed(
            action("weather_cities", "天气城市", "weather", not_built, offers(&H::on_show_weather)),
            weather_menu_enabled, WEATHER_DISABLED_REASON),
        greyed(action("network_info", "网络信息", "web", with_icons(add_network_info),
                      offers(&H::on_network_info)),
               network_info_menu_enabled, NETWORK_INFO_DISABLED_REASON),
        action("quit", "退出", "exit", with_icons(add_quit)),
    };
}

}  // namespace

const std::vector<MenuActionSpec>& menu_action_rows() {
    static const std::vector<MenuActionSpec> rows = build_rows();
    return rows;
}

}  // namespace pet::menu
