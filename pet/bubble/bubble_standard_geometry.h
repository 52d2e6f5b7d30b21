// The standard bubble's shape: a rounded body with a tail that turns toward
// the anchor, in the bubble's local coordinates.
#pragma once

#include <QPainterPath>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QSize>

namespace pet::bubble {

enum class TailSide { Down, Up, Left, Right };

// From where the bubble's rectangle lies against the anchor (both global).
TailSide standard_tail_side(const QRect& bubble_rect, const QRect& anchor);

struct StandardSurface {
    TailSide side = TailSide::Down;
    QRect body;
    QPointF base1;
    QPointF tip;
    QPointF base2;
    // The rounded body united with the tail: what is filled and shadowed.
    QPainterPath outline;
    // The rounded body alone.
    QPainterPath main;
};

// `anchor_centre` relative to the bubble's top-left.
StandardSurface standard_surface(const QSize& size, const QPoint& anchor_centre, TailSide side,
                                 int radius);

// The rounded clip of an image painted into a standard bubble.
double standard_image_clip_radius(int preset_radius);

}  // namespace pet::bubble
