// Painting the two bubble shapes under the labels: a soft shadow, the fill,
// an image for image content, and the outline.
#pragma once

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRectF>

#include "pet/bubble/bubble_breath_geometry.h"
#include "pet/bubble/bubble_styles.h"

namespace pet::bubble {

void paint_soft_shadow(QPainter& painter, const QPainterPath& outline, const QColor& shadow);

// `image` is null for text content; it is drawn stretched into image_rect
// under a rounded clip that stays inside the outline.
void paint_standard_bubble(QPainter& painter, const BubbleStylePreset& preset,
                           const QPainterPath& outline, const QPixmap* image,
                           const QRectF& image_rect);

void paint_breath_bubble(QPainter& painter, const BubbleStylePreset& preset,
                         const BreathGeometry& geometry, const QPixmap* image);

}  // namespace pet::bubble
