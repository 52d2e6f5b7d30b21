// Where a bubble goes beside the pet, and the canvas of the breath style.
// Rectangles follow Qt's integer conventions (right = left + width - 1).
#pragma once

#include <QRect>
#include <QSize>
#include <QString>

namespace pet::bubble {

inline constexpr int BUBBLE_PLACEMENT_GAP = 12;

// The preferred side, then centred, left and right above, right of, left
// of and below the anchor: the first that fits the area without touching
// the anchor; else the clamped candidate that covers the anchor least.
QRect bubble_rect_for_anchor(const QRect& anchor, const QSize& size, const QRect& available,
                             const QString& placement = QStringLiteral("top"),
                             int gap = BUBBLE_PLACEMENT_GAP);

QSize breath_bubble_size_for_anchor(const QRect& anchor, double factor = 1.0);
QSize breath_bubble_size_for_scale(double pet_scale, double factor = 1.0);

}  // namespace pet::bubble
