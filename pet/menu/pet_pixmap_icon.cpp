#include "pet/menu/pet_pixmap_icon.h"

#include <algorithm>
#include <cmath>

#include <QtGui/QPainter>

#include "pet/base/image_bounds.h"
#include "pet/menu/icon_surface.h"
#include "pet/menu/menu_host.h"

namespace pet::menu {

QRect visible_pixel_box(const QImage& source) {
    return opaque_pixel_box(source).value_or(source.rect());
}

QIcon fitted_pet_pixmap_icon(QWidget* menu, const QPixmap& source) {
    if (source.isNull()) {
        return {};
    }
    const int slot = small_icon_size(menu);
    const qreal ratio = icon_pixel_ratio(menu);
    // The source's own ratio tag is ignored: a picture made for a dense
    // screen must not shrink twice.
    QImage picture = source.toImage();
    picture.setDevicePixelRatio(1.0);
    picture = picture.copy(visible_pixel_box(picture));

    const int pixels = std::max(1, static_cast<int>(std::nearbyint(slot * ratio)));
    QPixmap canvas(pixels, pixels);
    canvas.setDevicePixelRatio(ratio);
    canvas.fill(Qt::transparent);
    const qreal extent = slot * 1.04;
    const qreal factor = std::min(extent / picture.width(), extent / picture.height());
    const QSizeF drawn(picture.width() * factor, picture.height() * factor);
    const QPointF corner((slot - drawn.width()) / 2.0, (slot - drawn.height()) / 2.0 - 0.2);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawImage(QRectF(corner, drawn), picture);
    painter.end();
    return QIcon(canvas);
}

QIcon pet_avatar_menu_icon(QWidget* menu, const MenuHost& host) {
    if (!host.icon_pixmap) {
        return {};
    }
    const qreal pixels = small_icon_size(menu) * icon_pixel_ratio(menu) * 2.0;
    return fitted_pet_pixmap_icon(menu,
                                  host.icon_pixmap(std::max(32, int(std::nearbyint(pixels)))));
}

}  // namespace pet::menu
