#include "pet/bubble/bubble_standard_geometry.h"

#include <QPolygonF>

#include <algorithm>
#include <cstdlib>

namespace pet::bubble {

TailSide standard_tail_side(const QRect& bubble_rect, const QRect& anchor) {
    if (bubble_rect.bottom() < anchor.top()) {
        return TailSide::Down;
    }
    if (bubble_rect.left() > anchor.right()) {
        return TailSide::Left;
    }
    if (bubble_rect.right() < anchor.left()) {
        return TailSide::Right;
    }
    const int dx = anchor.center().x() - bubble_rect.center().x();
    const int dy = anchor.center().y() - bubble_rect.center().y();
    if (std::abs(dx) > std::abs(dy)) {
        return dx > 0 ? TailSide::Right : TailSide::Left;
    }
    return dy >= 0 ? TailSide::Down : TailSide::Up;
}

StandardSurface standard_surface(const QSize& size, const QPoint& anchor_centre, TailSide side,
                                 int radius) {
    const int w = size.width();
    const int h = size.height();
    const double tx = std::min(std::max(anchor_centre.x(), 20), w - 20);
    const double ty = std::min(std::max(anchor_centre.y(), 18), h - 18);
    const QRect local(0, 0, w, h);
    StandardSurface surface;
    surface.side = side;
    switch (side) {
        case TailSide::Down:
            surface.body = local.adjusted(4, 3, -4, -10);
            surface.base1 = {tx - 6, surface.body.bottom() - 2.0};
            surface.base2 = {tx + 6, surface.body.bottom() - 2.0};
            surface.tip = {tx, h - 1.0 - 4};
            break;
        case TailSide::Up:
            surface.body = local.adjusted(4, 10, -4, -4);
            surface.base1 = {tx - 6, surface.body.top() + 2.0};
            surface.base2 = {tx + 6, surface.body.top() + 2.0};
            surface.tip = {tx, 4};
            break;
        case TailSide::Left:
            surface.body = local.adjusted(10, 3, -4, -4);
            surface.base1 = {surface.body.left() + 2.0, ty - 6};
            surface.base2 = {surface.body.left() + 2.0, ty + 6};
            surface.tip = {4, ty};
            break;
        case TailSide::Right:
            surface.body = local.adjusted(4, 3, -10, -4);
            surface.base1 = {surface.body.right() - 2.0, ty - 6};
            surface.base2 = {surface.body.right() - 2.0, ty + 6};
            surface.tip = {w - 1.0 - 4, ty};
            break;
    }
    surface.main.addRoundedRect(QRectF(surface.body), radius, radius);
    QPainterPath tail;
    tail.addPolygon(QPolygonF({surface.base1, surface.tip, surface.base2}));
    tail.closeSubpath();
    surface.outline = surface.main.united(tail).simplified();
    return surface;
}

double standard_image_clip_radius(int preset_radius) {
    return std::max(5.0, preset_radius * 0.65);
}

}  // namespace pet::bubble
