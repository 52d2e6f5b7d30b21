#include "pet/overlay/screen_ratio.h"

#include <algorithm>
#include <cmath>

namespace pet::overlay {

namespace {

double usable_dpr(double dpr) {
    return std::isfinite(dpr) && dpr > 0.0 ? dpr : 1.0;
}

QRectF physical_rect(const PhysicalWindow& window) {
    const double dpr = usable_dpr(window.dpr);
    return QRectF(QPointF(window.origin), QSizeF(window.logical_size) * dpr);
}

}  // namespace

QPointF body_centre(const sprite::PetSprite& sprite) {
    const QRect body = sprite.body_rect();
    return QRectF(body.isEmpty() ? sprite.rect() : body).center();
}

std::optional<QPointF> body_ratio(const sprite::PetSprite& sprite, const QRect& rect) {
    if (rect.width() <= 0 || rect.height() <= 0) {
        return std::nullopt;
    }
    const QPointF centre = body_centre(sprite);
    return QPointF((centre.x() - rect.x()) / rect.width(), (centre.y() - rect.y()) / rect.height());
}

QPointF pos_from_ratios(double rx, double ry, const QSizeF& body, const QPointF& body_offset,
                        const QRectF& bounds) {
    return {bounds.left() + rx * bounds.width() - body.width() / 2 - body_offset.x(),
            bounds.top() + ry * bounds.height() - body.height() / 2 - body_offset.y()};
}

QPointF pos_from_ratios(const sprite::PetSprite& sprite, const QPointF& ratio, const QRect& rect) {
    const QRect body = sprite.body_rect();
    const QRectF box(body.isEmpty() ? sprite.rect() : body);
    return pos_from_ratios(ratio.x(), ratio.y(), box.size(), box.topLeft() - sprite.pos(),
                           QRectF(rect));
}

bool place_body_ratio(sprite::PetSprite& sprite, const QPointF& ratio, const QRect& rect) {
    const QPointF before = sprite.pos();
    sprite.set_pos(pos_from_ratios(sprite, ratio, rect));
    return sprite.pos() != before;
}

bool remap_sprite_ratio(sprite::PetSprite& sprite, const QRect& from, const QRect& to) {
    const std::optional<QPointF> ratio = body_ratio(sprite, from);
    if (!ratio || to.width() <= 0 || to.height() <= 0) {
        return false;
    }
    return place_body_ratio(sprite, *ratio, to);
}

std::optional<SpriteGeometry> sprite_geometry(const sprite::PetSprite& sprite, const QRect& rect) {
    const std::optional<QPointF> ratio = body_ratio(sprite, rect);
    if (!ratio) {
        return std::nullopt;
    }
    SpriteGeometry out;
    out.rx = ratio->x();
    out.ry = ratio->y();
    const double scale = sprite.scale();
    out.scale = std::isfinite(scale) && scale != 0.0 ? scale : 1.0;
    if (sprite.facing() == motion::Facing::Left || sprite.facing() == motion::Facing::Right) {
        out.facing = sprite.facing();
    }
    return out;
}

QPoint physical_origin(const QPoint& window_top_left, const QRect& screen_geometry, double dpr) {
    const QPointF inside = QPointF(window_top_left - screen_geometry.topLeft()) * usable_dpr(dpr);
    return screen_geometry.topLeft() + inside.toPoint();
}

QPointF map_between_windows(const QPointF& local, const PhysicalWindow& from,
                            const PhysicalWindow& to) {
    const QPointF physical = QPointF(from.origin) + local * usable_dpr(from.dpr);
    return (physical - QPointF(to.origin)) / usable_dpr(to.dpr);
}

std::optional<QRectF> drag_domain_local(const std::vector<PhysicalWindow>& windows,
                                        std::size_t source) {
    if (source >= windows.size()) {
        return std::nullopt;
    }
    const QPointF origin(windows[source].origin);
    const double ds = usable_dpr(windows[source].dpr);
    QRectF united;
    for (const PhysicalWindow& window : windows) {
        const QRectF area = physical_rect(window);
        const QRectF local((area.topLeft() - origin) / ds, area.size() / ds);
        united = united.isNull() ? local : united.united(local);
    }
    if (united.width() <= 0.0 || united.height() <= 0.0) {
        return std::nullopt;
    }
    return united;
}

std::optional<std::size_t> window_at_physical(const std::vector<PhysicalWindow>& windows,
                                              std::size_t source, const QPointF& local) {
    if (source >= windows.size()) {
        return std::nullopt;
    }
    const PhysicalWindow& own = windows[source];
    const QPointF centre = QPointF(own.origin) + local * usable_dpr(own.dpr);
    const QPoint whole(static_cast<int>(centre.x()), static_cast<int>(centre.y()));
    for (std::size_t i = 0; i < windows.size(); ++i) {
        if (i == source) {
            continue;
        }
        const double dpr = usable_dpr(windows[i].dpr);
        const QRect area(windows[i].origin,
                         QSize(static_cast<int>(windows[i].logical_size.width() * dpr),
                               static_cast<int>(windows[i].logical_size.height() * dpr)));
        if (area.contains(whole)) {
            return i;
        }
    }
    return std::nullopt;
}

bool topology_needs_reconcile(bool want_multi, bool applied_multi,
                              const std::vector<bool>& screen_has_host) {
    if (want_multi != applied_multi) {
        return true;
    }
    if (!want_multi) {
        return false;
    }
    return std::find(screen_has_host.begin(), screen_has_host.end(), false) !=
           screen_has_host.end();
}

}  // namespace pet::overlay
