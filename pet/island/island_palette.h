// The island's colour vocabulary and the figures of its shapes, as plain
// numbers: the painter only turns them into brushes.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "pet/base/json_dialect.h"

namespace pet::island {

enum class IslandStyle { Dark, Light, Glass };

struct Rgba {
    int r = 0;
    int g = 0;
    int b = 0;
    int a = 255;
    bool operator==(const Rgba&) const = default;
};

struct GradientStop {
    double position = 0;
    Rgba color;
};

struct StylePalette {
    // One stop: a plain colour; four: the glass gradient over the window.
    std::vector<GradientStop> background;
    Rgba primary;
    Rgba secondary;
};

struct RectF {
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
    double radius = 0;
};

inline constexpr int CAPSULE_INSET = 6;
inline constexpr double CAPSULE_RADIUS = 16.0;
inline constexpr int CONTENT_FADE_MS = 130;
inline constexpr int CONTENT_FADE_TICK_MS = 16;
inline constexpr int ICON_PIXMAP_PX = 22;
inline constexpr int ICON_STRIP_PX = 16;

IslandStyle style_from_word(const std::string& word);
const char* style_word(IslandStyle style);
// Not a number: 1.0; else clamped to 0.4..1.0.
double clean_opacity(const json::Json& value);
// "#rrggbb" of the preset; blue for an unknown or empty key.
std::string accent_color(const std::string& key);

// Alpha × opacity, halves to even.
int scaled_alpha(int alpha, double opacity);

StylePalette style_palette(IslandStyle style, double opacity);
Rgba strip_fill(IslandStyle style, double opacity);
Rgba keyline_color(IslandStyle style);
Rgba capsule_outline_color(IslandStyle style);
Rgba divider_color(IslandStyle style);
Rgba icon_ring_color(IslandStyle style);
Rgba bevel_highlight(IslandStyle style);
Rgba bevel_shadow(IslandStyle style);
int sheen_alpha(IslandStyle style);
std::optional<Rgba> alert_color(IslandStyle style, const std::string& severity);
Rgba unit_color(const Rgba& base);
std::vector<GradientStop> readable_card_background(std::vector<GradientStop> background);

// The capsule outline for a squish factor; only the outline deforms.
RectF squished_capsule_rect(double window_width, double squish, bool expanded);

std::string color_name(const Rgba& color);

}  // namespace pet::island
