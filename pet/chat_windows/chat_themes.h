// The chat windows' built-in wallpaper themes and the pure rules around a
// wallpaper: which part of the picture must stay visible and where the
// scaled picture is drawn. Both chat windows and the settings pages use
// these; the picture operations themselves are in chat_background.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pet/base/json_dialect.h"

namespace pet::chat_windows {

// A box as fractions of a picture's width and height.
struct FocusBox {
    double x = 0.0;
    double y = 0.0;
    double w = 0.0;
    double h = 0.0;
    bool operator==(const FocusBox&) const = default;
};

struct Rgba {
    int r = 0;
    int g = 0;
    int b = 0;
    int a = 0;
    bool operator==(const Rgba&) const = default;
};

struct ChatTheme {
    std::string_view id;
    std::string_view name;    // display label
    std::string_view file;    // wallpaper file name under assets/chat
    std::string_view accent;  // "#rrggbb"
    FocusBox focus;           // the box that shows the subject
    bool dark = false;        // the panels take the dark overlay
    Rgba scrim;               // laid over the wallpaper
};

// The focus box of a wallpaper without a theme.
inline constexpr FocusBox DEFAULT_FOCUS{0.25, 0.0, 0.5, 1.0};
inline constexpr Rgba DEFAULT_SCRIM{253, 246, 236, 128};
inline constexpr std::string_view BUILTIN_BACKGROUND_PREFIX = "builtin:";
// The colour a window falls back to when a character's colour is unusable.
inline constexpr std::string_view DEFAULT_CHAT_ACCENT = "#3994ff";

// Every theme, in the order of every list of themes.
const std::vector<ChatTheme>& chat_themes();
// Nothing for an unknown id.
const ChatTheme* get_theme(std::string_view id);
// (id, display label) in table order, for the settings pages' selects.
std::vector<std::pair<std::string_view, std::string_view>> theme_names();
// The theme a background value names ("builtin:<id>"), else nothing.
const ChatTheme* theme_of_background(std::string_view value);

// The display label of a window style ("modern", "classic"); empty for
// another text.
std::string_view chat_ui_style_label(std::string_view style);
// Width over height of a style's default window size; 0 for another text.
double chat_ui_view_aspect(std::string_view style);

enum class FillMode { Cover, Contain, Stretch };
// "contain" and "stretch" by name; any other text is cover.
FillMode fill_mode_from_text(std::string_view text);

// The theme's scrim; the default scrim without a theme.
Rgba scrim_rgba(const ChatTheme* theme);

// The focus box in effect for a background value: the entry of `crops`
// (the chat_bg_crops object) for the value when it is four finite numbers,
// clamped into 0..1 with a width and height above 0; otherwise the theme's
// focus, or DEFAULT_FOCUS without a theme. A damaged entry never reaches
// the pixel arithmetic.
FocusBox background_focus_rect(const ChatTheme* theme, const pet::json::Json& crops,
                               std::string_view value);

struct DrawOffset {
    int x = 0;
    int y = 0;
    bool operator==(const DrawOffset&) const = default;
};

// Where the scaled wallpaper's top-left corner goes. Contain and stretch
// centre it; cover centres the focus box on the target as far as the
// picture still covers the whole target.
DrawOffset background_draw_offset(int target_x, int target_y, int target_w, int target_h,
                                  int scaled_w, int scaled_h, const FocusBox& focus,
                                  FillMode fill_mode = FillMode::Cover);

// The value when it is "#" and exactly six hexadecimal digits, else the
// default accent.
std::string safe_color(std::string_view value);

// The alpha of the modern window's message cards over a wallpaper for a
// card opacity in percent (held to 10..100).
int modern_card_alpha(std::int64_t card_opacity);

}  // namespace pet::chat_windows
