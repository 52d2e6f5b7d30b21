// The nine chat wallpapers, drawn from shapes and gradients: each theme's
// subject sits inside its focus box and its accent colours the picture.
#pragma once

#include <QImage>
#include <QSize>

#include "pet/chat_windows/chat_themes.h"

namespace chatwalls {

// A null image for a theme without a scene.
QImage draw_wallpaper(const pet::chat_windows::ChatTheme& theme, QSize size);

}  // namespace chatwalls
