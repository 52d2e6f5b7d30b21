#include "pet/island/island_palette.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "pet/island/island_geometry.h"

namespace pet::island {

IslandStyle style_from_word(const std::string& word) {
    if (word == "light") {
        return IslandStyle::Light;
    }
    return word == "glass" ? IslandStyle::Glass : IslandStyle::Dark;
}

const char* style_word(IslandStyle style) {
    switch (style) {
        case IslandStyle::Light:
            return "light";
        case IslandStyle::Glass:
            return "glass";
        default:
            return "dark";
    }
}

double clean_opacity(const json::Json& value) {
    if (!value.is_number() || value.is_boolean()) {
        return 1.0;
    }
    const double number = value.get<double>();
    if (!std::isfinite(number)) {
        return 1.0;
    }
    return std::clamp(number, 0.4, 1.0);
}

std::string accent_color(const std::string& key) {
    if (key == "green") {
        return "#34c77b";
    }
    if (key == "purple") {
        return "#9b7bff";
    }
    if (key == "pink") {
        return "#ff7ab8";
    }
    if (key == "orange") {
        return "#ffa94d";
    }
    return "#40b8ff";
}

int scaled_alpha(int alpha, double opacity) {
    return static_cast<int>(std::nearbyint(alpha * opacity));
}

StylePalette style_palette(IslandStyle style, double opacity) {
    switch (style) {
        case IslandStyle::Light:
            return {{{0.0, {255, 255, 255, scaled_alpha(242, opacity)}}},
                    {31, 35, 40},
                    {107, 114, 128}};
        case IslandStyle::Glass:
            return {{{0.0, {255, 255, 255, scaled_alpha(214, opacity)}},
                     {0.48, {234, 244, 255, scaled_alpha(168, opacity)}},
                     {0.52, {220, 235, 255, scaled_alpha(146, opacity)}},
                     {1.0, {244, 249, 255, scaled_alpha(196, opacity)}}},
                    {35, 45, 60},
                    {90, 105, 125}};
        default:
            return {{{0.0, {28, 30, 38, scaled_alpha(235, opacity)}}},
                    {235, 238, 245},
                    {160, 170, 190}};
    }
}

Rgba strip_fill(IslandStyle style, double opacity) {
    const int alpha = std::min(255, scaled_alpha(210, opacity));
    if (style == IslandStyle::Glass) {
        return {255, 255, 255, alpha};
    }
    Rgba base = style_palette(style, opacity).background.front().color;
    base.a = alpha;
    return base;
}

Rgba keyline_color(IslandStyle style) {
    return style == IslandStyle::Dark ? Rgba{255, 255, 255, 52} : Rgba{0, 0, 0, 28};
}

Rgba capsule_outline_color(IslandStyle style) {
    return style == IslandStyle::Glass ? Rgba{255, 255, 255, 130} : keyline_color(style);
}

Rgba divider_color(IslandStyle style) {
    switch (style) {
        case IslandStyle::Light:
            return {31, 35, 40, 31};
        case IslandStyle::Glass:
            return {35, 45, 60, 36};
        default:
            return {255, 255, 255, 36};
    }
}

Rgba icon_ring_color(IslandStyle style) {
    return style == IslandStyle::Light ? Rgba{0, 0, 0, 20} : Rgba{255, 255, 255, 46};
}

Rgba bevel_highlight(IslandStyle style) {
    switch (style) {
        case IslandStyle::Light:
            return {255, 255, 255, 230};
        case IslandStyle::Glass:
            return {255, 255, 255, 90};
        default:
            return {255, 255, 255, 26};
    }
}

Rgba bevel_shadow(IslandStyle style) {
    switch (style) {
        case IslandStyle::Light:
            return {0, 0, 0, 20};
        case IslandStyle::Glass:
            return {35, 50, 60, 26};
        default:
            return {0, 0, 0, 46};
    }
}

int sheen_alpha(IslandStyle style) {
    switch (style) {
        case IslandStyle::Light:
            return 0;
        case IslandStyle::Glass:
            return 34;
        default:
            return 14;
    }
}

std::optional<Rgba> alert_color(IslandStyle style, const std::string& severity) {
    const bool dark = style == IslandStyle::Dark;
    if (severity == "warn") {
        return dark ? Rgba{0xf0, 0xb4, 0x4c} : Rgba{0x95, 0x70, 0x2f};
    }
    if (severity == "crit") {
        return dark ? Rgba{0xf2, 0x77, 0x7a} : Rgba{0x96, 0x4a, 0x4c};
    }
    return std::nullopt;
}

Rgba unit_color(const Rgba& base) {
    Rgba out = base;
    out.a = scaled_alpha(base.a, 0.7);
    return out;
}

std::vector<GradientStop> readable_card_background(std::vector<GradientStop> background) {
    for (GradientStop& stop : background) {
        stop.color.a = std::max(stop.color.a, 215);
    }
    return background;
}

RectF squished_capsule_rect(double window_width, double squish, bool expanded) {
    const RectF rest{CAPSULE_INSET, CAPSULE_INSET, window_width - 2 * CAPSULE_INSET,
                     CAPSULE_HEIGHT - 2 * CAPSULE_INSET, CAPSULE_RADIUS};
    const double factor = expanded ? 1.0 : std::clamp(squish, 0.85, 1.12);
    if (std::abs(factor - 1.0) <= 0.002) {
        return rest;
    }
    const double h = rest.h * factor;
    const double w = rest.w * (1.0 + 0.3 * std::max(0.0, 1.0 - factor));
    const double cx = rest.x + rest.w / 2.0;
    const double cy = rest.y + rest.h / 2.0;
    return {cx - w / 2.0, cy - h / 2.0, w, h, h / 2.0};
}

std::string color_name(const Rgba& color) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", color.r, color.g, color.b);
    return buffer;
}

}  // namespace pet::island
