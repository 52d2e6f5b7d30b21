// The quick-launch submenu: the user's favourite programs, documents and
// folders, each with the system's own icon for the file trimmed to fill
// the icon slot. Icons are looked up once per (kind, path) and process.
#pragma once

#include <vector>

#include <QtCore/QString>
#include <QtGui/QIcon>

#include "pet/base/json_dialect.h"

class QMenu;
class QWidget;

namespace pet::menu {

using pet::json::Json;
class MenuConfigView;
class MenuHost;

inline constexpr char QUICK_LAUNCH_APPS_KEY[] = "quick_launch_apps";
inline constexpr char DEFAULT_BROWSER_KIND[] = "default_browser";
inline constexpr int QUICK_LAUNCH_ICON_SIZE = 18;
// How long the pet says that an entry did not open.
inline constexpr int QUICK_LAUNCH_FAILURE_BUBBLE_MS = 5000;

struct QuickLaunchEntry {
    QString name;
    QString path;
    QString kind;  // "application" or "default_browser"
};

// The object items of a stored list, in order (the configuration has
// already cleaned it); the default list when the key is absent.
std::vector<QuickLaunchEntry> quick_apps_from(const Json& value);
std::vector<QuickLaunchEntry> configured_quick_apps(MenuConfigView& config);

// The submenu "快捷启动"; its entries launch, once the menu has closed, a
// copy of the entry taken when the menu was built. A launch that fails is
// logged and the pet says which entry it was.
QMenu* add_quick_launch_menu(QMenu* menu, MenuHost& host);

QIcon quick_app_icon(QMenu* menu, const QuickLaunchEntry& entry);

// The icon's visible pixels stretched over a square of `size` logical px
// at the widget's pixel ratio (the transparent padding of system icons
// trimmed away).
QIcon fitted_application_icon(const QIcon& icon, int size, QWidget* widget);

}  // namespace pet::menu
