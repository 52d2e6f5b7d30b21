// The five looks a user picks for the speech bubble, in the order the
// settings list shows them, and the constants of their painting. The quick
// chat bubble takes its colours from the same table.
#pragma once

#include <QColor>
#include <QString>

#include <array>
#include <vector>

namespace pet::bubble {

enum class BubbleShape { Standard, Breath };

struct BubbleStylePreset {
    QString id;
    QString label;
    // The preferred side for the placement.
    QString placement;
    QColor background;
    QColor border;
    QColor foreground;
    int radius = 0;
    QColor shadow;
    BubbleShape shape = BubbleShape::Standard;
};

inline constexpr const char* DEFAULT_BUBBLE_STYLE = "classic_top";

// BUBBLE_STYLE_PRESETS, in table order.
const std::vector<BubbleStylePreset>& bubble_style_presets();
// The preset of the id; an unknown id gives "classic_top".
const BubbleStylePreset& bubble_style_preset(const QString& id);

struct ShadowLayer {
    double pen_width;
    int alpha;
    double offset_y;
};
// Painted in this order under both shapes.
inline constexpr std::array<ShadowLayer, 3> BUBBLE_SHADOW_LAYERS = {
    ShadowLayer{4.0, 6, 1.5}, ShadowLayer{2.5, 10, 1.25}, ShadowLayer{1.0, 18, 1.0}};

inline constexpr const char* BREATH_WATER_FILL = "#d9f2fb";
inline constexpr int BREATH_LABEL_MIN_H = 42;
inline constexpr int BREATH_LABEL_MIN_W = 92;
inline constexpr int BREATH_SUBTITLE_SIDE_INSET = 14;
inline constexpr int BREATH_SUBTITLE_SIDE_CLEARANCE = 1;
// Between a line of text and the outline, on the reference canvas.
inline constexpr int BREATH_TEXT_OUTLINE_CLEARANCE = 6;
inline constexpr int BREATH_CANVAS_MAX_W = 320;
inline constexpr int BREATH_REFERENCE_W = 240;
inline constexpr int BREATH_REFERENCE_H = 195;

}  // namespace pet::bubble
