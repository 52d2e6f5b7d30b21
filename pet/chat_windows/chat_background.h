// The wallpaper picture of a chat window: a configured background value
// turned into a picture, the picture scaled by fill mode, and the style
// rules that make the modern window's panels translucent over it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include <QPixmap>
#include <QString>

#include "pet/chat_windows/chat_themes.h"

namespace pet::chat_windows {

// The picture for a background value: empty for no wallpaper,
// "builtin:<theme id>" for a built-in theme's file under the program's
// assets, or the path of an image file ("~" is the home folder). A null
// pixmap when the value names nothing readable.
QPixmap resolve_background_pixmap(std::string_view value);
// The same with the built-in themes' files looked for under `assets`.
QPixmap resolve_background_pixmap_in(const std::filesystem::path& assets, std::string_view value);
// The name the chat widgets and the settings pages call.
inline QPixmap resolve_bg_pixmap(std::string_view value) {
    return resolve_background_pixmap(value);
}

// The picture scaled smoothly to a target of at least 1×1: cover keeps the
// aspect ratio and covers the target, contain keeps it inside, stretch
// ignores it.
QPixmap scale_background_pixmap(const QPixmap& pixmap, int width, int height,
                                FillMode fill_mode = FillMode::Cover);

// The style-sheet text the modern window appends over any wallpaper.
QString build_modern_custom_overlay_qss(const QString& accent, std::int64_t card_opacity = 84);

}  // namespace pet::chat_windows
