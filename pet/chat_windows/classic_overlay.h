// The style rules the classic chat window appends over a wallpaper: its
// panels turn translucent, a light variant with a title gradient from the
// accent and a dark one for dark wallpapers.
#pragma once

#include <string_view>

#include <QString>

#include "pet/chat_windows/chat_themes.h"

namespace pet::chat_windows {

// The accent ("#rrggbb") moved `fraction` of the way towards white, each
// channel rounded to the nearest whole number with halves to even, as
// lower-case "#rrggbb".
QString mix_towards_white(std::string_view accent, double fraction);

// The dark template when `dark`, else the light one, for `accent`.
QString build_overlay_qss(std::string_view accent, bool dark);
// The template of a built-in theme, in its own accent.
QString build_overlay_qss(const ChatTheme& theme);

}  // namespace pet::chat_windows
