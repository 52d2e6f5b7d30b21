#include "pet/menu/menu_leaf_builders_port.h"

#include <functional>
#include <map>
#include <string>

#include <QtWidgets/QMenu>

#include "pet/menu/animation_submenus.h"
#include "pet/menu/menu_entries.h"
#include "pet/menu/menu_leaf_agent_link.h"
#include "pet/menu/menu_leaf_commands.h"
#include "pet/menu/menu_leaf_pet_controls.h"
#include "pet/menu/menu_leaf_quiet_mode.h"
#include "pet/menu/menu_music_entries.h"

namespace pet::menu {
namespace {

using LeafFunction = std::function<QObject*(QMenu*, MenuHost&)>;

QObject* animations_hub(QMenu* menu, MenuHost& host) {
    QMenu* hub = add_submenu(menu, QStringLiteral("播放动画"), QStringLiteral("play"));
    build_animation_categories(hub, host, /*icons=*/false, /*leaf_role_icons=*/true);
    return hub;
}

// Each family's builder takes an icons flag; the registry's entries show
// their icons (an alias or a node may replace them afterwards).
template <typename Result>
LeafFunction with_icons(Result* (*build)(QMenu*, MenuHost&, bool)) {
    return [build](QMenu* menu, MenuHost& host) -> QObject* { return build(menu, host, true); };
}

const std::map<std::string, LeafFunction, std::less<>>& leaf_table() {
    static const std::map<std::string, LeafFunction, std::less<>> table = {
        {"animations_hub", animations_hub},
        {"look_screen", with_icons(add_look_screen)},
        {"screen_capture", with_icons(add_screen_capture_menu)},
        {"character", with_icons(build_character_menu)},
        {"playback_speed", with_icons(build_speed_menu)},
        {"size", with_icons(build_size_menu)},
        {"drag_physics", with_icons(add_drag_physics)},
        {"no_move", with_icons(add_no_move)},
        {"on_top", with_icons(add_on_top)},
        {"autostart", with_icons(add_autostart)},
        {"return_corner", with_icons(add_return_corner)},
        {"hide_pet", with_icons(add_hide_pet)},
        {"spawn_pet", with_icons(add_spawn_pet)},
        {"clear_spawned_pets", with_icons(add_clear_spawned_pets)},
        {"agent_cost", with_icons(add_agent_cost)},
        {"music_pause", with_icons(add_music_pause)},
        {"music_next", with_icons(add_music_next)},
        {"music_prev", with_icons(add_music_prev)},
        {"music_quit", with_icons(add_music_quit)},
        {"music_lyric_align", with_icons(add_music_lyric_align)},
        {"music_open_netease", with_icons(add_music_open_netease)},
        {"music_open_qqmusic", with_icons(add_music_open_qqmusic)},
        {"music_open_kugou", with_icons(add_music_open_kugou)},
        {"music_open_soda", with_icons(add_music_open_soda)},
        {"memory_trim", with_icons(add_memory_trim)},
        {"golden_spin", with_icons(add_golden_spin)},
        {"edge_probe", with_icons(add_edge_probe)},
        {"balance", with_icons(add_balance)},
        {"harness", with_icons(add_harness)},
        {"deepseek_web", with_icons(add_deepseek_web)},
        {"agent_link", with_icons(add_agent_link_menu)},
        {"proactive_screen", with_icons(add_proactive_menu)},
        {"quiet_mode", with_icons(add_quiet_mode_menu)},
        {"network_info", with_icons(add_network_info)},
        {"quit", with_icons(add_quit)},
    };
    return table;
}

}  // namespace

MenuActionBuilder leaf_builder(std::string_view action_id) {
    const auto& table = leaf_table();
    const auto found = table.find(action_id);
    if (found == table.end()) {
        return [](QMenu*, MenuHost&) -> QObject* { return nullptr; };
    }
    return found->second;
}

}  // namespace pet::menu
