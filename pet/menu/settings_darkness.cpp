#include "pet/menu/settings_darkness.h"

#include <QtGui/QGuiApplication>

namespace pet::menu {

QString settings_selection_accent(bool dark) {
    return QString::fromLatin1(SETTINGS_SELECTION_ACCENT[dark ? 1 : 0]);
}

bool is_dark_window_colour(const QColor& window) {
    return window.lightness() < 128;
}

bool palette_is_dark(const QPalette& palette) {
    return is_dark_window_colour(palette.color(QPalette::Window));
}

bool settings_system_dark() {
    return palette_is_dark(QGuiApplication::palette());
}

}  // namespace pet::menu
