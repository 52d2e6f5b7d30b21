// Leaf builders of commands that open something: screen look and capture,
// the balance, the web chat page, the network info, the agent host
// launcher and quit's neighbours; and the confirmation box of destructive
// commands.
#pragma once

#include <QtCore/QString>

class QAction;
class QMenu;
class QWidget;

namespace pet::menu {

class MenuHost;

inline constexpr char SCREEN_CAPTURE_LABEL[] = "截图提问";
inline constexpr char NETWORK_INFO_DISABLED_REASON[] = "已在设置里关闭「网络信息」菜单入口";

QAction* add_look_screen(QMenu* menu, MenuHost& host, bool icons = true);
QAction* add_screen_capture_menu(QMenu* menu, MenuHost& host, bool icons = true);
QAction* add_balance(QMenu* menu, MenuHost& host, bool icons = true);
QAction* add_deepseek_web(QMenu* menu, MenuHost& host, bool icons = true);
QAction* add_network_info(QMenu* menu, MenuHost& host, bool icons = true);
QMenu* add_harness(QMenu* menu, MenuHost& host, bool icons = true);

// The host's network_info_menu_enabled setting (default on); the registry
// greys the entry by the same rule.
bool network_info_menu_enabled(MenuHost& host);
// True when the desktop's handler took the address.
bool open_deepseek_web(MenuHost& host);

QWidget* dialog_parent_of(MenuHost& host);
// A warning box whose safe button is both default and escape, so Enter or
// a double click never confirms by accident; true only when the confirm
// button was clicked. The entry that asks must close the menu first.
bool confirm_destructive_action(MenuHost& host, const QString& title, const QString& text,
                                const QString& informative, const QString& confirm_label,
                                const QString& cancel_label = QStringLiteral("取消"));

}  // namespace pet::menu
