#include "paint.h"

#include <cmath>

#include <QPainterPathStroker>

namespace chargen {

QColor hue_shifted(const QColor& c, double degrees) {
    if (degrees == 0) {
        return c;
    }
    float h, s, l, a;
    c.getHslF(&h, &s, &l, &a);
    double nh = std::fmod(h * 360.0 + degrees, 360.0);
    if (nh < 0) {
        nh += 360.0;
    }
    return QColor::fromHslF(static_cast<float>(nh / 360.0), s, l, a);
}

QColor with_alpha(QColor c, double alpha) {
    c.setAlphaF(static_cast<float>(std::clamp(c.alphaF() * alpha, 0.0, 1.0)));
    return c;
}

void fill_outlined(QPainter& p, const QPainterPath& path, const QBrush& fill,
                   double outline_width) {
    p.setPen(outline_width > 0
                 ? QPen(palette::OUTLINE, outline_width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin)
                 : QPen(Qt::NoPen));
    p.setBrush(fill);
    p.drawPath(path);
}

QPainterPath ellipse_path(QPointF centre, double rx, double ry) {
    QPainterPath path;
    path.addEllipse(centre, rx, ry);
    return path;
}

QPainterPath circle_path(QPointF centre, double r) {
    return ellipse_path(centre, r, r);
}

QPainterPath rounded_rect_path(const QRectF& r, double radius) {
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    return path;
}

void outlined_stroke(QPainter& p, const QPainterPath& path, double width, const QColor& colour,
                     double outline_width) {
    p.setBrush(Qt::NoBrush);
    if (outline_width > 0) {
        p.setPen(QPen(palette::OUTLINE, width + 2 * outline_width, Qt::SolidLine, Qt::RoundCap,
                      Qt::RoundJoin));
        p.drawPath(path);
    }
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
}

QLinearGradient vertical_gradient(double y1, double y2, const QColor& top, const QColor& bottom) {
    QLinearGradient g(0, y1, 0, y2);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    return g;
}

QRadialGradient radial_gradient(QPointF centre, double r, const QColor& inner,
                                const QColor& outer) {
    QRadialGradient g(centre, r);
    g.setColorAt(0, inner);
    g.setColorAt(1, outer);
    return g;
}

void draw_sparkle(QPainter& p, QPointF c, double r, const QColor& colour, double alpha) {
    if (alpha <= 0 || r <= 0) {
        return;
    }
    QPainterPath star;
    const double k = r * 0.28;
    star.moveTo(c + QPointF(0, -r));
    star.quadTo(c + QPointF(k, -k), c + QPointF(r, 0));
    star.quadTo(c + QPointF(k, k), c + QPointF(0, r));
    star.quadTo(c + QPointF(-k, k), c + QPointF(-r, 0));
    star.quadTo(c + QPointF(-k, -k), c + QPointF(0, -r));
    p.setPen(Qt::NoPen);
    p.setBrush(with_alpha(colour, alpha));
    p.drawPath(star);
    p.setBrush(with_alpha(QColor(255, 255, 255), alpha * 0.9));
    p.drawEllipse(c, r * 0.18, r * 0.18);
}

void draw_heart(QPainter& p, QPointF c, double s, const QColor& colour, double alpha) {
    if (alpha <= 0 || s <= 0) {
        return;
    }
    QPainterPath h;
    h.moveTo(c + QPointF(0, s * 0.9));
    h.cubicTo(c + QPointF(-s * 1.2, s * 0.1), c + QPointF(-s * 0.9, -s * 0.9),
              c + QPointF(0, -s * 0.35));
    h.cubicTo(c + QPointF(s * 0.9, -s * 0.9), c + QPointF(s * 1.2, s * 0.1),
              c + QPointF(0, s * 0.9));
    p.save();
    p.setOpacity(p.opacity() * alpha);
    fill_outlined(p, h, colour, 1.6);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 200));
    p.drawEllipse(c + QPointF(-s * 0.42, -s * 0.25), s * 0.16, s * 0.12);
    p.restore();
}

void draw_note(QPainter& p, QPointF c, double s, const QColor& colour, double alpha,
               bool double_note) {
    if (alpha <= 0) {
        return;
    }
    p.save();
    p.setOpacity(p.opacity() * alpha);
    QPainterPath path;
    const QPointF head1 = c + QPointF(-s * 0.3, s * 0.55);
    path.addEllipse(head1, s * 0.32, s * 0.24);
    QPainterPath stem;
    stem.moveTo(head1 + QPointF(s * 0.28, 0));
    stem.lineTo(head1 + QPointF(s * 0.28, -s * 1.1));
    if (double_note) {
        const QPointF head2 = head1 + QPointF(s * 0.8, -s * 0.2);
        path.addEllipse(head2, s * 0.32, s * 0.24);
        stem.moveTo(head2 + QPointF(s * 0.28, 0));
        stem.lineTo(head2 + QPointF(s * 0.28, -s * 1.1));
        stem.moveTo(head1 + QPointF(s * 0.28, -s * 1.1));
        stem.lineTo(head2 + QPointF(s * 0.28, -s * 1.1));
    } else {
        stem.moveTo(head1 + QPointF(s * 0.28, -s * 1.1));
        stem.quadTo(head1 + QPointF(s * 0.75, -s * 0.8), head1 + QPointF(s * 0.7, -s * 0.45));
    }
    p.setPen(QPen(palette::OUTLINE, s * 0.16 + 2.6, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(stem);
    p.setPen(QPen(colour, s * 0.16, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(stem);
    fill_outlined(p, path, colour, 1.3);
    p.restore();
}

void draw_bubble(QPainter& p, QPointF c, double r, double alpha) {
    if (alpha <= 0 || r <= 0) {
        return;
    }
    QRadialGradient g(c + QPointF(-r * 0.3, -r * 0.3), r * 1.3);
    g.setColorAt(0, QColor(255, 255, 255, static_cast<int>(40 * alpha)));
    g.setColorAt(0.7, QColor(170, 220, 255, static_cast<int>(90 * alpha)));
    g.setColorAt(1, QColor(120, 190, 255, static_cast<int>(170 * alpha)));
    p.setBrush(g);
    p.setPen(QPen(QColor(80, 150, 230, static_cast<int>(200 * alpha)), 1.4));
    p.drawEllipse(c, r, r);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, static_cast<int>(230 * alpha)));
    p.drawEllipse(c + QPointF(-r * 0.38, -r * 0.38), r * 0.22, r * 0.16);
}

void draw_sweat(QPainter& p, QPointF c, double s, double alpha) {
    if (alpha <= 0) {
        return;
    }
    QPainterPath d;
    d.moveTo(c + QPointF(0, -s));
    d.cubicTo(c + QPointF(s * 0.2, -s * 0.4), c + QPointF(s * 0.7, s * 0.1),
              c + QPointF(0, s * 0.7));
    d.cubicTo(c + QPointF(-s * 0.7, s * 0.1), c + QPointF(-s * 0.2, -s * 0.4), c + QPointF(0, -s));
    p.save();
    p.setOpacity(p.opacity() * alpha);
    fill_outlined(p, d, QColor(150, 210, 255), 1.4);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 220));
    p.drawEllipse(c + QPointF(-s * 0.15, s * 0.15), s * 0.12, s * 0.2);
    p.restore();
}

void draw_anger_mark(QPainter& p, QPointF c, double s, double alpha) {
    if (alpha <= 0) {
        return;
    }
    p.save();
    p.setOpacity(p.opacity() * alpha);
    QPainterPath path;
    for (int i = 0; i < 4; ++i) {
        const double a = M_PI / 4 + i * M_PI / 2;
        const QPointF dir(std::cos(a), std::sin(a));
        const QPointF side(-dir.y(), dir.x());
        const QPointF base = c + dir * s * 0.25;
        path.moveTo(base + side * s * 0.45);
        path.quadTo(base + dir * s * 0.2, base + dir * s * 0.75);
        path.moveTo(base - side * s * 0.45);
        path.quadTo(base + dir * s * 0.2, base + dir * s * 0.75);
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(230, 40, 60), s * 0.22, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(path);
    p.restore();
}

void draw_exclaim(QPainter& p, QPointF c, double s, double alpha) {
    if (alpha <= 0) {
        return;
    }
    p.save();
    p.setOpacity(p.opacity() * alpha);
    QPainterPath bar;
    bar.moveTo(c + QPointF(-s * 0.22, -s));
    bar.lineTo(c + QPointF(s * 0.22, -s));
    bar.lineTo(c + QPointF(s * 0.08, s * 0.35));
    bar.lineTo(c + QPointF(-s * 0.08, s * 0.35));
    bar.closeSubpath();
    bar.addEllipse(c + QPointF(0, s * 0.72), s * 0.16, s * 0.16);
    fill_outlined(p, bar, QColor(255, 214, 64), 1.8);
    p.restore();
}

void draw_question(QPainter& p, QPointF c, double s, double alpha) {
    if (alpha <= 0) {
        return;
    }
    p.save();
    p.setOpacity(p.opacity() * alpha);
    QPainterPath q;
    q.moveTo(c + QPointF(-s * 0.45, -s * 0.45));
    q.cubicTo(c + QPointF(-s * 0.45, -s * 1.05), c + QPointF(s * 0.5, -s * 1.05),
              c + QPointF(s * 0.45, -s * 0.5));
    q.cubicTo(c + QPointF(s * 0.4, -s * 0.1), c + QPointF(0, -s * 0.1), c + QPointF(0, s * 0.3));
    outlined_stroke(p, q, s * 0.24, QColor(120, 190, 255), 1.6);
    fill_outlined(p, circle_path(c + QPointF(0, s * 0.72), s * 0.15), QColor(120, 190, 255), 1.6);
    p.restore();
}

void draw_puff(QPainter& p, QPointF c, double r, const QColor& colour, double alpha) {
    if (alpha <= 0 || r <= 0) {
        return;
    }
    p.save();
    p.setOpacity(p.opacity() * alpha);
    QPainterPath cloud;
    cloud.addEllipse(c, r, r * 0.8);
    cloud.addEllipse(c + QPointF(-r * 0.7, r * 0.2), r * 0.6, r * 0.5);
    cloud.addEllipse(c + QPointF(r * 0.7, r * 0.15), r * 0.65, r * 0.5);
    cloud = cloud.simplified();
    fill_outlined(p, cloud, colour, 1.4);
    p.restore();
}

void draw_motion_lines(QPainter& p, QPointF c, double r, double angle_deg, int count,
                       double alpha) {
    if (alpha <= 0) {
        return;
    }
    p.setPen(QPen(with_alpha(palette::OUTLINE, alpha * 0.8), 2.2, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < count; ++i) {
        const double a = (angle_deg + (i - (count - 1) / 2.0) * 22.0) * M_PI / 180.0;
        const QPointF d(std::cos(a), std::sin(a));
        p.drawLine(c + d * r, c + d * (r + 9));
    }
}

void draw_letter_z(QPainter& p, QPointF c, double s, double alpha) {
    if (alpha <= 0) {
        return;
    }
    QPainterPath z;
    z.moveTo(c + QPointF(-s * 0.5, -s * 0.5));
    z.lineTo(c + QPointF(s * 0.5, -s * 0.5));
    z.lineTo(c + QPointF(-s * 0.5, s * 0.5));
    z.lineTo(c + QPointF(s * 0.5, s * 0.5));
    p.save();
    p.setOpacity(p.opacity() * alpha);
    outlined_stroke(p, z, s * 0.22, QColor(140, 180, 255), 1.5);
    p.restore();
}

}  // namespace chargen
