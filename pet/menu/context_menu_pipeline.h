// A pet's context menu is built anew on every right-click as one tree of
// menus and thrown away after it closes. The code that shows it creates an
// empty root, runs populate_context_menu, shows it with exec, takes the
// deferred commands (take_deferred_menu_callbacks), calls
// release_menu_tree once, then runs the commands from a zero-delay timer
// bound to the long-lived host window, never to the menu.
#pragma once

class QMenu;

namespace pet::menu {

class MenuHost;

// Checks of the release for running thumbnail decodes: every 50 ms, at most
// 60 times, then the tree goes anyway.
inline constexpr int MENU_RELEASE_CHECK_MS = 50;
inline constexpr int MENU_RELEASE_CHECKS = 60;

// Styles, builds and decorates an empty root, in this order: appearance
// first, because everything built afterwards reads the root's style.
void populate_context_menu(QMenu* menu, MenuHost& host);

// Resolves the host's layout and renders it into the menu.
void build_modern_menu(QMenu* menu, MenuHost& host);

// Builds one tree off screen and throws it away, so that the fonts, the
// style and the icons the menu draws are loaded before the first
// right-click rather than during it.
void warm_context_menu(MenuHost& host);

// Deletes the tree once no thumbnail decode below it runs (queued ones are
// dropped), or after the last check; never blocks the event loop. A root
// destroyed meanwhile ends the checks with it.
void release_menu_tree(QMenu* menu);

}  // namespace pet::menu
