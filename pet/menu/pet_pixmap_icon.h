// Pictures in the square icon slot of a menu: the pet's own frame and the
// animation thumbnails, cropped to what is visible and fitted slightly
// over the slot so that a body without margins reads at menu size.
#pragma once

#include <QtGui/QIcon>
#include <QtGui/QImage>
#include <QtGui/QPixmap>

class QWidget;

namespace pet::menu {

class MenuHost;

// The bounding box of the non-transparent pixels, the whole image when it
// is empty.
QRect visible_pixel_box(const QImage& image);

QIcon fitted_pet_pixmap_icon(QWidget* menu, const QPixmap& source);
// Asks the host for a picture of max(32, round(slot x ratio x 2)) pixels.
QIcon pet_avatar_menu_icon(QWidget* menu, const MenuHost& host);

}  // namespace pet::menu
