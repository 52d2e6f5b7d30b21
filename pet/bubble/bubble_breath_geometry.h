// The breath style's shapes: an organic water bubble with two small
// detached bubbles, given on a 240 x 195 reference canvas and scaled to any
// canvas. The painting and the subtitle's safe area use the same outline.
#pragma once

#include <QPainterPath>
#include <QRectF>
#include <QSize>
#include <QSizeF>

#include <optional>
#include <utility>

namespace pet::bubble {

QPainterPath breath_main_bubble_path(const QSizeF& canvas);
QPainterPath breath_large_bubble_path(const QSizeF& canvas);
QPainterPath breath_small_bubble_path(const QSizeF& canvas);

struct BreathGeometry {
    QPainterPath main;
    QPainterPath large;
    QPainterPath small;
    // The main outline and both small bubbles as separate subpaths.
    QPainterPath surface;
    double scale = 1.0;
    // Set for image content only.
    QRectF image_rect;
    QPainterPath image_clip;
};

// `image_size` is the source image's size for image content.
BreathGeometry build_breath_geometry(const QSize& canvas, std::optional<QSize> image_size);

// The water that covers the lower part of the main outline.
QPainterPath breath_water_path(const QRectF& main_bounds);
// The highlight curve and the glint beside it.
QPainterPath breath_highlight_path(const QRectF& main_bounds);
QPainterPath breath_glint_path(const QRectF& main_bounds);

// The main outline's extent on one pixel row as (first pixel inside, first
// pixel past the end); nothing when the row misses it.
std::optional<std::pair<int, int>> breath_chord_at(const QSize& canvas, int row);

}  // namespace pet::bubble
