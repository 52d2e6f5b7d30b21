#include "pet/quick_chat/quick_chat_shape.h"

#include <QColor>
#include <QPainter>
#include <QPen>
#include <QPolygonF>

#include "pet/bubble/bubble_styles.h"

namespace pet::quick_chat {

namespace {

constexpr int SIDE_INSET = 6;
constexpr int END_INSET = 8;
constexpr double TAIL_HALF_WIDTH = 8.0;
constexpr double TAIL_BASE_OVERLAP = 2.0;
constexpr double TAIL_LENGTH = 6.0;
constexpr double BREATH_RADIUS = 22.0;
constexpr int DEFAULT_RADIUS = 14;
constexpr int SHADOW_DROP = 2;
const QColor DEFAULT_SHADOW(0x6b, 0x54, 0x2b);

}  // namespace

double corner_radius_of(const bubble::BubbleStylePreset& preset) {
    if (preset.shape == bubble::BubbleShape::Breath) {
        return BREATH_RADIUS;
    }
    return preset.radius > 0 ? preset.radius : DEFAULT_RADIUS;
}

QPainterPath bubble_surface(const QRect& rect, double radius, bool tail_up) {
    const QRectF body = QRectF(rect).adjusted(SIDE_INSET, END_INSET, -SIDE_INSET, -END_INSET);
    const double cx = body.center().x();
    QPolygonF tail;
    if (tail_up) {
        const double top = body.top();
        tail << QPointF(cx - TAIL_HALF_WIDTH, top + TAIL_BASE_OVERLAP)
             << QPointF(cx + TAIL_HALF_WIDTH, top + TAIL_BASE_OVERLAP)
             << QPointF(cx, top - TAIL_LENGTH);
    } else {
        const double bottom = body.bottom();
        tail << QPointF(cx - TAIL_HALF_WIDTH, bottom - TAIL_BASE_OVERLAP)
             << QPointF(cx + TAIL_HALF_WIDTH, bottom - TAIL_BASE_OVERLAP)
             << QPointF(cx, bottom + TAIL_LENGTH);
    }
    QPainterPath rounded;
    rounded.addRoundedRect(body, radius, radius);
    QPainterPath pointer;
    pointer.addPolygon(tail);
    pointer.closeSubpath();
    return rounded.united(pointer).simplified();
}

void paint_bubble(QPainter& painter, const QRect& rect, const bubble::BubbleStylePreset& preset,
                  bool tail_up) {
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QPainterPath surface = bubble_surface(rect, corner_radius_of(preset), tail_up);
    painter.setPen(Qt::NoPen);
    painter.setBrush(preset.shadow.isValid() ? preset.shadow : DEFAULT_SHADOW);
    painter.drawPath(surface.translated(0, SHADOW_DROP));
    painter.setBrush(preset.background);
    painter.setPen(QPen(preset.border, 1.0));
    painter.drawPath(surface);
}

}  // namespace pet::quick_chat
