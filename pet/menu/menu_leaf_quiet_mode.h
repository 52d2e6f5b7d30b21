// The do-not-disturb submenu: one entry per allowed duration and the early
// end, over the one do-not-disturb state of the process.
#pragma once

#include <QtCore/QStringList>

class QMenu;

namespace pet::menu {

class MenuHost;

QMenu* add_quiet_mode_menu(QMenu* menu, MenuHost& host, bool icons = true);

// "15 分钟", "1 小时".
QString quiet_duration_label(int minutes);

// Ends do-not-disturb now and hands the held reminders to the host's
// summary; they are acknowledged (and dropped) only once delivered.
// Returns the texts reported (none when there was nothing to report).
QStringList end_quiet_mode(MenuHost& host);

}  // namespace pet::menu
