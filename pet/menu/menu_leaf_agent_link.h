// The agent link submenus: the known agents and the user's custom agents as
// check entries, and the proactive screen switches (Windows only).
#pragma once

class QMenu;

namespace pet::menu {

class MenuHost;

QMenu* add_agent_link_menu(QMenu* menu, MenuHost& host, bool icons = true);
// Left out on this system: the proactive screen watcher runs on Windows
// only.
QMenu* add_proactive_menu(QMenu* menu, MenuHost& host, bool icons = true);

}  // namespace pet::menu
