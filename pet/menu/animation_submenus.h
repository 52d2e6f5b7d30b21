// The animation submenus of the context menu: one submenu per animation
// category, leaves made only when their submenu first opens, the random
// actions split into families, and a thumbnail per leaf decoded on two
// pool threads of the submenu while a placeholder shows.
#pragma once

#include <vector>

class QMenu;
class QThreadPool;

namespace pet::menu {

class MenuHost;

// Worker threads of one leaf submenu's pool, and its jobs in flight.
inline constexpr int ANIMATION_ICON_THREADS = 2;

// `icons` puts the "play" icon on each category; `leaf_role_icons` turns
// the thumbnails on.
void build_animation_categories(QMenu* menu, MenuHost& host, bool icons, bool leaf_role_icons);

// The host's anim_menu_stay_open setting: leaves then keep the menu open.
bool animation_menu_stay_open(MenuHost& host);

// Before a menu tree is deleted: drops the queued thumbnail jobs of every
// leaf submenu below `root`; returns the pools, whose running jobs the
// release then waits for without blocking (release_menu_tree).
std::vector<QThreadPool*> drop_queued_icon_jobs(QMenu* root);

// At the end of the release wait: a pool still busy is let go rather than
// deleted with the tree (deleting it would wait for the decode, which holds
// the decoder and delivers to nobody); the application waits for it at exit.
void let_busy_icon_pools_go(QMenu* root);

}  // namespace pet::menu
