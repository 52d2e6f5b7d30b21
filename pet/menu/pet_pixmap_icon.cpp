#include "pet/menu/pet_pixmap_icon.h"

#include <algorithm>
#include <cmath>

#include <QtGui/QPainter>

#include "pet/menu/icon_surface.h"
#include "pet/menu/menu_host.h"

namespace pet::menu {

std::optional<QRect> opaque_pixel_box(const QImage& source) {
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    int left = image.width();
    int top = image.height();
    int right = -1;
    int bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(row[x]) != 0) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (right < 0) {
        return std::nullopt;
    }
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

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
