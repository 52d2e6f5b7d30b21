// One answer for "follow the system" and one accent for selected items:
// the settings style sheet and the icons drawn before that sheet is applied
// must not disagree.
#pragma once

#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QPalette>

namespace pet::menu {

// Indexed by darkness: [0] light, [1] dark. The light one is a step darker
// for contrast on the light surface.
inline constexpr const char* SETTINGS_SELECTION_ACCENT[2] = {"#0a7ae8", "#0a84ff"};

QString settings_selection_accent(bool dark);

// A window colour below half lightness (HSL, 0..255) reads as dark.
bool is_dark_window_colour(const QColor& window);
bool palette_is_dark(const QPalette& palette);

// Whether the application palette is dark.
bool settings_system_dark();

}  // namespace pet::menu
