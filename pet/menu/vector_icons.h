// The named line icons drawn for the surface they sit on. Nothing is
// cached: an icon always reflects the surface's theme signals and pixel
// ratio at the time it is drawn.
#pragma once

#include <optional>

#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QIcon>
#include <QtGui/QPixmap>

class QWidget;

namespace pet::menu {

// A widget that received a vector icon records (name, size in logical px)
// here, so that a theme switch can redraw it in the new ink.
inline constexpr char THEMED_ICON_REQUEST[] = "themedIconRequest";

// The figure `name` on a transparent square of round(size x ratio) pixels
// (at least 1), tagged with the ratio, stroked 1.35 grid units wide with
// round caps and joins in `ink`.
QPixmap draw_vector_icon_pixmap(const QString& name, int size, qreal ratio, const QColor& ink);
// The same pixmap re-inked through its own alpha.
QPixmap tinted_icon_pixmap(const QPixmap& source, const QColor& tint);

QIcon vector_menu_icon(QWidget* widget, const QString& name,
                       std::optional<int> size = std::nullopt);
QIcon vector_widget_icon(QWidget* widget, const QString& name, int size = 18);

}  // namespace pet::menu
