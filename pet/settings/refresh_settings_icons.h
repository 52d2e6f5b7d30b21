// Icons are bitmaps whose ink is fixed when drawn: after a theme change
// every icon that recorded its request is drawn once more.
#pragma once

class QWidget;

namespace pet::settings {

// Redraws the icons of `root` and its descendants that carry a request,
// and of list items holding one under THEMED_ICON_ROLE; returns how many.
int refresh_settings_icons(QWidget* root);

}  // namespace pet::settings
