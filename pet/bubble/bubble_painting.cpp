#include "pet/bubble/bubble_painting.h"

#include <algorithm>

#include "pet/bubble/bubble_standard_geometry.h"

namespace pet::bubble {

void paint_soft_shadow(QPainter& painter, const QPainterPath& outline, const QColor& shadow) {
    painter.save();
    for (const ShadowLayer& layer : BUBBLE_SHADOW_LAYERS) {
        QColor colour = shadow;
        colour.setAlpha(layer.alpha);
        painter.setPen(QPen(colour, layer.pen_width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(colour);
        painter.drawPath(outline.translated(0, layer.offset_y));
    }
    painter.restore();
}

void paint_standard_bubble(QPainter& painter, const BubbleStylePreset& preset,
                           const QPainterPath& outline, const QPixmap* image,
                           const QRectF& image_rect) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    paint_soft_shadow(painter, outline, preset.shadow);
    painter.setPen(Qt::NoPen);
    painter.setBrush(preset.background);
    painter.drawPath(outline);
    if (image && !image->isNull() && !image_rect.isEmpty()) {
        const double radius = standard_image_clip_radius(preset.radius);
        QPainterPath clip;
        clip.addRoundedRect(image_rect, radius, radius);
        painter.save();
        painter.setClipPath(clip.intersected(outline));
        painter.drawPixmap(image_rect, *image, QRectF(image->rect()));
        painter.restore();
    }
    painter.setPen(QPen(preset.border, 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);
    painter.restore();
}

void paint_breath_bubble(QPainter& painter, const BubbleStylePreset& preset,
                         const BreathGeometry& geometry, const QPixmap* image) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    paint_soft_shadow(painter, geometry.surface, preset.shadow);
    painter.setPen(Qt::NoPen);
    painter.setBrush(preset.background);
    painter.drawPath(geometry.main);
    if (image && !image->isNull() && !geometry.image_rect.isEmpty()) {
        painter.save();
        painter.setClipPath(geometry.image_clip);
        painter.drawPixmap(geometry.image_rect, *image, QRectF(image->rect()));
        painter.restore();
    }
    const QRectF bounds = geometry.main.boundingRect();
    painter.save();
    painter.setClipPath(geometry.main);
    painter.setBrush(QColor(QString::fromLatin1(BREATH_WATER_FILL)));
    painter.drawPath(breath_water_path(bounds));
    painter.restore();
    const QPen outline_pen(preset.border, std::max(2.2, 3.2 * geometry.scale), Qt::SolidLine,
                           Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(outline_pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(geometry.main);
    painter.setBrush(preset.background);
    painter.drawPath(geometry.large);
    painter.drawPath(geometry.small);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(
        QPen(preset.border, std::max(2.0, 3.0 * geometry.scale), Qt::SolidLine, Qt::RoundCap));
    painter.drawPath(breath_highlight_path(bounds));
    painter.drawPath(breath_glint_path(bounds));
    painter.restore();
}

}  // namespace pet::bubble
