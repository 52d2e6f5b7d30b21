#include "pet/config_schema/config_group_defaults.h"

#include <string>

#include "pet/config_schema/file_interpret_limits.h"

namespace pet::config {

Json dynamic_island_defaults() {
    return Json{
        {"enabled", true},
        {"show_icon", true},
        {"show_name", true},
        {"show_info", true},
        {"info_mode", "time"},
        {"custom_text", ""},
        {"show_status", true},
        {"style", "dark"},
        {"opacity", 1.0},
        {"accent", "blue"},
        {"icon", "auto"},
        {"click_action", "expand"},
        {"hidden_chat", true},
        {"event_effects", true},
        {"edge_dock", true},
        {"dock_edge", "none"},
        {"collision_enabled", true},
        {"x", nullptr},
        {"y", nullptr},
    };
}

Json agent_link_defaults() {
    return Json{
        {"kyv", false},
        {"claude", false},
        {"cursor", false},
        {"opencode", false},
        {"custom_agents", Json::array()},
        {"sound_enabled", false},
        {"sound_start_path", "builtin:agent-start"},
        {"sound_done_path", "builtin:agent-done"},
        {"sound_error_path", "builtin:agent-error"},
        {"sound_volume", 0.65},
        {"sound_cooldown_seconds", 2.0},
        {"sound_start_enabled", true},
        {"sound_done_enabled", true},
        {"sound_error_enabled", true},
    };
}

Json proactive_screen_defaults() {
    return Json{
        {"enabled", false},
        {"dry_run", false},
        {"preset", "balanced"},
        {"allow_when_mouse_through", true},
        {"whitelist", Json::array()},
        {"dwell_seconds", 45},
        {"require_idle", false},
        {"min_idle_seconds", 30},
        {"cooldown_minutes", 5},
        {"daily_cap", 15},
        {"min_request_interval_seconds", 60},
        {"change_threshold", 8},
        {"prefer_free_provider", true},
        {"pre_cue", true},
    };
}

Json file_interpret_defaults() {
    return Json{{"enabled", true},
                {"progress_interval_seconds", FILE_INTERPRET_INTERVAL_DEFAULT_S}};
}

Json context_menu_appearance_defaults() {
    return Json{
        {"theme", "system"},
        {"density", "standard"},
        {"corner_radius", 12},
        {"ui_font", "system"},
        {"ui_font_size", 13},
        {"translucent", true},
        {"opacity", 0.94},
        {"light_background", "#ffffff"},
        {"light_foreground", "#171717"},
        {"light_hover", "#eeeeee"},
        {"dark_background", "#252525"},
        {"dark_foreground", "#f3f3f3"},
        {"dark_hover", "#3a3a3a"},
    };
}

Json menu_easter_egg_defaults() {
    return Json{
        {"enabled", true},
        {"title", "厉害了我的鲸"},
        {"hint", "请点击"},
        {"avatar", "assets/dev_aruv_ivi_dazo/dozedeviv.jpg"},
        {"image_dir", "assets/dev_aruv_ivi_dazo"},
    };
}

Json quick_launch_apps_defaults() {
    return Json::array({Json{{"name", "默认浏览器"}, {"path", ""}, {"kind", "default_browser"}}});
}

Json click_sound_pack_defaults() {
    return Json{{"kind", "builtin"}, {"id", "default"}, {"path", ""}};
}

}  // namespace pet::config
