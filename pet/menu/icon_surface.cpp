#include "pet/menu/icon_surface.h"

#include <algorithm>

#include <QtWidgets/QApplication>
#include <QtWidgets/QStyle>
#include <QtWidgets/QWidget>

#include "pet/menu/settings_darkness.h"

namespace pet::menu {

IconSurface icon_surface_of(const QWidget* widget) {
    QString style;
    bool dark_decided = false;
    bool dark = false;
    bool settings = false;
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        // The outermost ancestor that names a style wins.
        const QString named = w->property("menuStyle").toString();
        if (!named.isEmpty()) {
            style = named;
        }
        if (!dark_decided) {
            if (w->property("modernDark").toBool()) {
                dark = true;
                dark_decided = true;
            } else if (const QVariant value = w->property("settingsDark");
                       value.isValid() && !value.isNull()) {
                dark = value.toBool();
                dark_decided = true;
            }
        }
        if (w->property("modernStyle").toBool()) {
            settings = true;
        }
    }
    if (!dark_decided && settings) {
        dark = settings_system_dark();
    }
    return {style == QLatin1String("modern"), dark, settings};
}

QColor icon_ink(const QWidget* widget, const IconSurface& surface) {
    if (surface.modern) {
        return QColor(surface.dark ? "#d6d6d6" : "#595959");
    }
    return widget ? widget->palette().color(QPalette::WindowText)
                  : QApplication::palette().color(QPalette::WindowText);
}

QColor selected_icon_tint(bool dark) {
    return QColor(settings_selection_accent(dark));
}

QColor disabled_icon_tint(bool dark) {
    return QColor(dark ? "#7e7e82" : "#a6a8ac");
}

int small_icon_size(const QWidget* widget) {
    if (icon_surface_of(widget).modern) {
        return 18;
    }
    const QStyle* style = widget ? widget->style() : QApplication::style();
    return std::max(12, style->pixelMetric(QStyle::PM_SmallIconSize, nullptr, widget));
}

qreal icon_pixel_ratio(const QWidget* widget) {
    const qreal ratio = widget ? widget->devicePixelRatioF() : 1.0;
    return ratio > 0 ? ratio : 1.0;
}

}  // namespace pet::menu
