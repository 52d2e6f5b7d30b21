// Opening a quick-launch entry on a Linux desktop. Folders and documents go
// to the desktop's handler (xdg-open through the URL opener); only a
// regular executable file or a .desktop entry is started as a program; a
// relative path is refused rather than read against whatever folder the
// pet happens to run in.
#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include "pet/menu/quick_launch_menu.h"

namespace pet::menu {

enum class QuickLaunchWay { open_url, start_program, refuse };

struct QuickLaunchPlan {
    QuickLaunchWay way = QuickLaunchWay::refuse;
    QUrl url;               // open_url
    QString program;        // start_program
    QStringList arguments;  // start_program
    QString refusal;        // refuse: why, for the log
};

// What opening the entry means; reads the file system, starts nothing.
QuickLaunchPlan plan_quick_launch(const QuickLaunchEntry& entry, const QString& browser_home);

// The command line of a desktop entry's Exec key with its field codes
// removed; empty when the file is no application entry.
QStringList desktop_entry_command(const QString& path);

struct QuickLaunchOutcome {
    bool launched = false;
    QString failure;  // why not, for the log
};

// Opens the entry through the external opener.
QuickLaunchOutcome launch_quick_app(const QuickLaunchEntry& entry, const QString& browser_home);

}  // namespace pet::menu
