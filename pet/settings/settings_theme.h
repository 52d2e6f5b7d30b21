// The settings window's own light and dark style sheet: the light base,
// the light text patch, the dark override and the field sheets, assembled
// in the order that lets the later rule win, with the selection accent of
// the follow-system rule put in place.
#pragma once

#include <QtCore/QString>

namespace pet::settings {

inline constexpr char SELECTION_ACCENT_TOKEN[] = "@selection-accent@";

// "dark" is dark, "system" follows the system, anything else is light.
bool settings_theme_dark(const QString& theme);

QString settings_stylesheet(const QString& theme = QStringLiteral("system"));

}  // namespace pet::settings
