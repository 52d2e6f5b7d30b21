// User-chosen image files as menu icons: the check the layout editor shows
// to the user, and the drawing of a layout document's file icon.
#pragma once

#include <array>
#include <cstdint>

#include <QtCore/QPoint>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtGui/QIcon>

#include "pet/base/json_dialect.h"

class QWidget;

namespace pet::menu {

using pet::json::Json;

// Compared in lower case.
inline constexpr std::array<const char*, 8> CUSTOM_ICON_SUFFIXES = {
    ".bmp", ".gif", ".jpg", ".png", ".tif", ".jpeg", ".tiff", ".webp"};
inline constexpr std::int64_t CUSTOM_ICON_MAX_BYTES = 5242880;

// The empty text when the file is a usable image, else the message for the
// user. A leading ~ stands for the home folder.
QString custom_icon_file_error(const QString& path);

enum class IconFit { Contain, Cover };
// "cover" covers the square; anything else fits inside it.
IconFit icon_fit_from_display(const QString& display);

// Where an image of `image` pixels lands in an icon of `size` logical px
// at `ratio`: its scaled size in pixels, and its top-left corner in logical
// px (negative when a cover overflows).
struct IconPlacement {
    QSize scaled_pixels;
    QPoint offset;
};
IconPlacement place_image_in_icon(QSize image, int size, qreal ratio, IconFit fit);

// The file icon `spec` ({"path", "display"}) drawn for `widget`; an empty
// icon when the file fails the check or does not decode. A file is checked
// and decoded once per (path, modification time, file size, icon size,
// ratio, fit), not at every opening of a menu.
QIcon custom_file_menu_icon(QWidget* widget, const Json& spec, int size = 18);

}  // namespace pet::menu
