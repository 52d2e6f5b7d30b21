// Leaf builders of the pet's own controls: the choice lists (character,
// speed, size), the check toggles and the plain entries that act on the
// pet. Each reads the pet's state when the menu is built and returns the
// entry it added, or nullptr when it left the entry out.
#pragma once

#include <QtCore/QString>

class QAction;
class QMenu;

namespace pet::menu {

class MenuHost;

// A speed is shown as checked within this distance of a step; a size
// within the second.
inline constexpr double SPEED_MATCH = 0.01;
inline constexpr double SCALE_MATCH = 0.02;

QMenu* build_character_menu(QMenu* menu, MenuHost& host, bool icons = true);
// "重命名当前角色…": asks for a name of the character the pet wears (the
// dialog presenter's text input over the host's dialog parent, pre-filled
// with the current name) and stores it as the character's alias; cancel
// changes nothing. A stored name is announced in the host's bubble.
void rename_current_character(MenuHost& host);
QMenu* build_speed_menu(QMenu* menu, MenuHost& host, bool icons = true);
QMenu* build_size_menu(QMenu* menu, MenuHost& host, bool icons = true);

QAction* add_drag_physics(QMenu* menu, MenuHost& host, bool icons = true);
QAction* add_no_move(QMenu* menu, MenuHost& host, bool icons = true);
QAction* add_on_top(QMenu* menu, MenuHost& host, bool icons = true);
QAction* add_edge_probe(QMenu* menu, MenuHost& host, bool icons = true);
QAction* add_autostart(QMenu* menu, MenuHost& host, bool icons = true);
QAction* add_agent_cost(QMenu* menu, MenuHost& host, bool icons = true);

QAction* add_return_corner(QMenu* menu, MenuHost& host, bool icons = true);
QAction* add_hide_pet(QMenu* menu, MenuHost& host, bool icons = true);
QAction* add_spawn_pet(QMenu* menu, MenuHost& host, bool icons = true);
QAction* add_clear_spawned_pets(QMenu* menu, MenuHost& host, bool icons = true);
QAction* add_golden_spin(QMenu* menu, MenuHost& host, bool icons = true);
QAction* add_quit(QMenu* menu, MenuHost& host, bool icons = true);

// The label of a speed entry: "1.0x", and for a value between the steps
// as many decimals as it needs ("1.25x").
QString speed_label(double value);

}  // namespace pet::menu
