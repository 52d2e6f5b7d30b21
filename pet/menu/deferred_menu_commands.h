// Commands that must not run while their menu still shows: the context
// menu's queue on the root, taken by whoever ran the menu once exec returns,
// and the tray rule that waits for a whole tray menu tree to close.
#pragma once

#include <functional>
#include <vector>

class QMenu;

namespace pet::menu {

using MenuCommand = std::function<void()>;

// Tray menus: a check every 50 ms, at most 60 checks (about 3 s).
inline constexpr int MENU_CLOSE_POLL_MS = 50;
inline constexpr int MENU_CLOSE_POLL_MAX = 60;

// The outermost menu above `menu` through menu parents (itself when none).
QMenu* root_menu_of(QMenu* menu);

// Queues the command on the root of a visible menu and closes the root,
// which closes the whole open chain: true. A hidden menu runs it at once:
// false.
bool defer_menu_callback(QMenu* menu, MenuCommand callback);
// The root's queued commands in queue order; the queue is left empty.
std::vector<MenuCommand> take_deferred_menu_callbacks(QMenu* menu);

// Closes the tree of `menu` (its root and every menu below) and runs the
// command once none of them is visible, or at the last check anyway: late
// rather than lost. A destroyed menu counts as closed.
void run_after_menu_closed(QMenu* menu, MenuCommand callback);

}  // namespace pet::menu
