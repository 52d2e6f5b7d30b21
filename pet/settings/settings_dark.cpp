#include "pet/settings/settings_dark.h"

#include <QtWidgets/QWidget>

#include "pet/menu/settings_darkness.h"

namespace pet::settings {

bool widget_dark(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant value = w->property(SETTINGS_DARK_PROPERTY);
        if (value.isValid()) {
            return value.toBool();
        }
    }
    return pet::menu::settings_system_dark();
}

}  // namespace pet::settings
