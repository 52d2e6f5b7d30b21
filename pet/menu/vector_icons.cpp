#include "pet/menu/vector_icons.h"

#include <algorithm>
#include <cmath>

#include <QtCore/QVariantList>
#include <QtGui/QPainter>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>

#include "pet/menu/icon_surface.h"
#include "pet/menu/vector_icon_figures.h"

namespace pet::menu {
namespace {

constexpr qreal GRID = 16.0;
constexpr qreal PEN_WIDTH = 1.35;

bool can_take_icon(const QWidget* widget) {
    if (qobject_cast<const QMenu*>(widget) || qobject_cast<const QDialog*>(widget)) {
        return false;
    }
    return qobject_cast<const QLineEdit*>(widget) ||
           widget->metaObject()->indexOfProperty("icon") >= 0;
}

void record_request(QWidget* widget, const QString& name, int size) {
    if (widget && can_take_icon(widget)) {
        widget->setProperty(THEMED_ICON_REQUEST, QVariantList{name, size});
    }
}

QIcon themed_icon(QWidget* widget, const QString& name, int size) {
    const IconSurface surface = icon_surface_of(widget);
    const QPixmap normal =
        draw_vector_icon_pixmap(name, size, icon_pixel_ratio(widget), icon_ink(widget, surface));
    QIcon icon(normal);
    if (surface.modern && surface.settings) {
        icon.addPixmap(tinted_icon_pixmap(normal, selected_icon_tint(surface.dark)),
                       QIcon::Selected);
        icon.addPixmap(tinted_icon_pixmap(normal, disabled_icon_tint(surface.dark)),
                       QIcon::Disabled);
    }
    record_request(widget, name, size);
    return icon;
}

}  // namespace

QPixmap draw_vector_icon_pixmap(const QString& name, int size, qreal ratio, const QColor& ink) {
    const qreal safe_ratio = ratio > 0 ? ratio : 1.0;
    const int pixels = std::max(1, static_cast<int>(std::nearbyint(size * safe_ratio)));
    QPixmap canvas(pixels, pixels);
    canvas.setDevicePixelRatio(safe_ratio);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / GRID, size / GRID);
    painter.setPen(QPen(ink, PEN_WIDTH, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    draw_vector_icon_figure(painter, name);
    painter.end();
    return canvas;
}

QPixmap tinted_icon_pixmap(const QPixmap& source, const QColor& tint) {
    QPixmap tinted = source;
    QPainter painter(&tinted);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRectF(QPointF(0, 0), tinted.deviceIndependentSize()), tint);
    painter.end();
    return tinted;
}

QIcon vector_menu_icon(QWidget* widget, const QString& name, std::optional<int> size) {
    return themed_icon(widget, name, size.value_or(small_icon_size(widget)));
}

QIcon vector_widget_icon(QWidget* widget, const QString& name, int size) {
    return themed_icon(widget, name, size);
}

}  // namespace pet::menu
