// The animation submenus of the context menu: one submenu per animation
// category, leaves made only when their submenu first opens, the random
// actions split into families, and a thumbnail per leaf decoded on two
// pool threads of the submenu while a placeholder shows.
#pragma once

class QMenu;

namespace pet::menu {

class MenuHost;

// Worker threads of one leaf submenu's pool, and its jobs in flight.
inline constexpr int ANIMATION_ICON_THREADS = 2;
// The release waits this long for running decodes before the tree goes.
inline constexpr int ANIMATION_POOL_RELEASE_CHECKS = 60;
inline constexpr int ANIMATION_POOL_RELEASE_CHECK_MS = 50;

// `icons` puts the "play" icon on each category; `leaf_role_icons` turns
// the thumbnails on.
void build_animation_categories(QMenu* menu, MenuHost& host, bool icons, bool leaf_role_icons);

// The host's anim_menu_stay_open setting: leaves then keep the menu open.
bool animation_menu_stay_open(MenuHost& host);

// Before a menu tree is deleted: drops the queued thumbnail jobs of every
// leaf submenu below `root` and waits a bounded time for the running ones.
// A pool still busy then is let go rather than waited for (its jobs hold
// the decoder and deliver to nobody), so the release never hangs.
void release_animation_icon_pools(QMenu* root);

}  // namespace pet::menu
