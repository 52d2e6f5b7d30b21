// Which colours a painted settings control uses: the settings window
// publishes the darkness of the theme it applied as `settingsDark`; a
// control outside such a window follows the system palette.
#pragma once

class QWidget;

namespace pet::settings {

inline constexpr char SETTINGS_DARK_PROPERTY[] = "settingsDark";

// The first of the widget and its ancestors that carries `settingsDark`
// decides; with none, the application palette. Null counts as none.
bool widget_dark(const QWidget* widget);

}  // namespace pet::settings
