// The 50 rows of the Menu Action Model. Labels and default icons live in
// their own tables (action_labels, action_icons); a row holds what the id
// builds and when it is shown or greyed.
#include <QtCore/QtGlobal>
#include <QtWidgets/QMenu>
#include <QtWidgets/QWidgetAction>

#include "pet/base/config_value_rules.h"
#include "pet/base/web_addresses.h"
#include "pet/menu/dozedeviv_entry.h"
#include "pet/menu/menu_action_registry.h"
#include "pet/menu/menu_host.h"
#include "pet/menu/menu_leaf_builders_port.h"
#include "pet/menu/menu_leaf_commands.h"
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

MenuActionSpec leaf(std::string_view id, MenuHostRule available = {}) {
    return MenuActionSpec{leaf_builder(id), std::move(available), {}};
}

MenuActionSpec greyed(MenuActionSpec spec, MenuHostRule enabled, const char* reason) {
    spec.enabled = std::move(enabled);
    spec.disabled_reason = QString::fromUtf8(reason);
    return spec;
}

MenuActionSpec when(MenuActionBuilder build, MenuHostRule available) {
    return MenuActionSpec{std::move(build), std::move(available), {}};
}

constexpr char WEATHER_DISABLED_REASON[] = "天气功能已在设置中关闭";

}  // namespace

std::vector<std::pair<std::string, MenuActionSpec>> menu_action_rows() {
    const auto music_leaf = [](std::string_view id) { return leaf(id, music_lyric_on); };
    const auto windows_only = [](MenuHost&) { return WINDOWS; };
    std::vector<std::pair<std::string, MenuActionSpec>> rows;
    const auto row = [&rows](const char* id, MenuActionSpec spec) {
        rows.emplace_back(id, std::move(spec));
    };

    row("dozedeviv",
        greyed(MenuActionSpec{[](QMenu* menu, MenuHost& host) -> QObject* {
                                  return add_dozedeviv_entry(
                                      menu, host.cfg().get("menu_easter_egg", Json::object()));
                              },
                              {},
                              {}},
               easter_egg_enabled, "彩蛋入口已在设置中停用"));
    row("chat", when(host_command_entry("AI 对话", "chat", &MenuHost::on_open_chat),
                     offers(&MenuHost::on_open_chat)));
    row("look_screen", leaf("look_screen", offers(&MenuHost::on_look_screen)));
    row("screen_capture", leaf("screen_capture", offers(&MenuHost::on_screen_capture)));
    for (const char* id : {"animations_hub", "character", "playback_speed", "size", "drag_physics",
                           "no_move", "on_top", "autostart", "return_corner", "hide_pet"}) {
        row(id, leaf(id));
    }
    row("spawn_pet", leaf("spawn_pet", offers(&MenuHost::on_spawn_pet)));
    row("clear_spawned_pets", leaf("clear_spawned_pets", offers(&MenuHost::on_clear_spawned_pets)));
    row("agent_cost", leaf("agent_cost"));
    for (const char* id : {"music_pause", "music_next", "music_prev", "music_quit"}) {
        row(id, music_leaf(id));
    }
    row("music_lyric_align", greyed(music_leaf("music_lyric_align"), music_align_ready,
                                    "当前不需要手动对齐（播放器会上报进度，或还没有歌词）"));
    for (const char* id :
         {"music_open_netease", "music_open_qqmusic", "music_open_kugou", "music_open_soda"}) {
        row(id, leaf(id));
    }
    // Shown only where the trimming service can trim.
    row("memory_trim", leaf("memory_trim", [](MenuHost&) { return memory_trim_supported(); }));
    row("golden_spin", leaf("golden_spin", offers(&MenuHost::trigger_golden_spin)));
    row("edge_probe", leaf("edge_probe"));
    row("quick_launch",
        greyed(
            MenuActionSpec{[](QMenu* menu, MenuHost& host) -> QObject* {
                               return add_quick_launch_menu(menu, host);
                           },
                           {},
                           {}},
            [](MenuHost& host) { return !configured_quick_apps(host.cfg()).empty(); },
            "尚未配置快捷启动应用"));
    row("balance", leaf("balance", offers(&MenuHost::on_show_balance)));
    row("harness", leaf("harness", [](MenuHost& host) { return host.chat_build_capable; }));
    row("deepseek_web", leaf("deepseek_web"));
    row("check_update", when(host_command_entry("检查更新", "update", &MenuHost::on_check_update),
                             offers(&MenuHost::on_check_update)));
    row("github_project",
        MenuActionSpec{web_page_entry("GitHub 项目页", "web", PROJECT_REPO_FIELD), {}, {}});
    row("quark_download",
        when(web_page_entry("夸克网盘下载", "download", PROJECT_DOWNLOAD_FIELD), windows_only));
    row("agent_link", leaf("agent_link"));
    row("proactive_screen", leaf("proactive_screen", [](MenuHost& host) {
            return WINDOWS && static_cast<bool>(host.on_open_chat);
        }));
    row("quiet_mode", leaf("quiet_mode"));
    row("modern_settings",
        when(host_command_entry("桌宠设置", "settings", &MenuHost::on_open_modern_settings),
             offers(&MenuHost::on_open_modern_settings)));
    row("todo_panel", when(host_command_entry("待办提醒", "todo", &MenuHost::on_open_todo_panel),
                           offers(&MenuHost::on_open_todo_panel)));
    row("voice_chime_now",
        when(host_command_entry("立即报时", "chat", &MenuHost::on_voice_chime_now),
             offers(&MenuHost::on_voice_chime_now)));
    row("voice_chime_toggle",
        when(flag_toggle_entry("voice_chime_enabled", "关闭语音报时", "启用语音报时", "chat",
                               &MenuHost::on_toggle_voice_chime),
             offers(&MenuHost::on_toggle_voice_chime)));
    row("festival_now", when(host_command_entry("今日节日", "todo", &MenuHost::on_festival_now),
                             offers(&MenuHost::on_festival_now)));
    row("festival_toggle",
        when(flag_toggle_entry("festival_reminder_enabled", "关闭节日提醒", "启用节日提醒", "todo",
                               &MenuHost::on_toggle_festival),
             offers(&MenuHost::on_toggle_festival)));
    row("divination_draw", when(host_command_entry("抽支签", "todo", &MenuHost::on_divination_draw),
                                offers(&MenuHost::on_divination_draw)));
    row("weather", greyed(leaf("weather", offers(&MenuHost::on_show_weather)), weather_menu_enabled,
                          WEATHER_DISABLED_REASON));
    row("weather_cities", greyed(leaf("weather_cities", offers(&MenuHost::on_show_weather)),
                                 weather_menu_enabled, WEATHER_DISABLED_REASON));
    row("network_info", greyed(leaf("network_info", offers(&MenuHost::on_network_info)),
                               network_info_menu_enabled, NETWORK_INFO_DISABLED_REASON));
    row("quit", leaf("quit"));
    return rows;
}

}  // namespace pet::menu
