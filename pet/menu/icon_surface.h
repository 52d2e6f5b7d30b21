// The surface an icon sits on, read from the theme signals of a widget and
// its ancestors: whether it is a modern surface, whether it is dark, and
// whether it is the settings window. Icon ink follows the surface, not the
// application palette.
#pragma once

#include <QtGui/QColor>

class QWidget;

namespace pet::menu {

struct IconSurface {
    bool modern = false;
    bool dark = false;
    bool settings = false;
};

IconSurface icon_surface_of(const QWidget* widget);

// The rest ink: #d6d6d6 on dark and #595959 on light modern surfaces, the
// widget palette's foreground elsewhere.
QColor icon_ink(const QWidget* widget, const IconSurface& surface);
// Settings-window tints for the selected and disabled states.
QColor selected_icon_tint(bool dark);
QColor disabled_icon_tint(bool dark);

// 18 on modern surfaces; otherwise the style's small-icon metric, at least 12.
int small_icon_size(const QWidget* widget);
// The widget's device pixel ratio, 1 when it reports none.
qreal icon_pixel_ratio(const QWidget* widget);

}  // namespace pet::menu
