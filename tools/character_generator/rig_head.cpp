// Head of the rig: hair, headband and face shape, drawn in head space
// (origin at the centre of the head).
#include <cmath>

#include "paint.h"
#include "rig.h"

namespace chargen {

namespace {

constexpr double HEAD_RX = 56;
constexpr double HEAD_RY = 50;

double face_shift(const Pose& pose) {
    return 6 + 12 * pose.face_turn;
}

QPainterPath back_hair_path(const Pose& pose) {
    // Hair mass behind the head, falling to the shoulders with soft curls;
    // frizz makes it bristle when she is startled.
    QPainterPath path;
    const int n = 72;
    const double swing = pose.hair_swing * M_PI / 180.0;
    for (int i = 0; i <= n; ++i) {
        const double a = 2 * M_PI * i / n;
        double rx = HEAD_RX + 6, ry = HEAD_RY + 6;
        double x = std::cos(a) * rx;
        double y = std::sin(a) * ry - 2;
        if (y > 0) {
            // Lower half reaches further down, with a wavy edge.
            y = y * 1.45 + 6 * std::sin(a * 5) * (y / ry);
            x += std::sin(swing) * y * 0.6;
        }
        const double frizz = pose.hair_frizz * 9 * (0.5 + 0.5 * std::sin(a * 11));
        const double len = std::hypot(x, y);
        if (len > 0) {
            x += x / len * frizz;
            y += y / len * frizz;
        }
        if (i == 0) {
            path.moveTo(x, y);
        } else {
            path.lineTo(x, y);
        }
    }
    path.closeSubpath();
    return path;
}

void draw_headband(QPainter& p, const Pose& pose, bool back_view) {
    // White maid headband across the crown with a frilled top edge.
    const double shift = back_view ? 0 : face_shift(pose) * 0.4;
    QPainterPath band;
    const int n = 9;
    const double a0 = M_PI * 1.12, a1 = M_PI * 1.88;
    QPolygonF inner, outer;
    for (int i = 0; i <= 24; ++i) {
        const double a = a0 + (a1 - a0) * i / 24.0;
        inner << QPointF(std::cos(a) * (HEAD_RX - 1) + shift * std::sin(a + M_PI),
                         std::sin(a) * (HEAD_RY - 1) - 4);
        outer << QPointF(std::cos(a) * (HEAD_RX + 9) + shift * std::sin(a + M_PI),
                         std::sin(a) * (HEAD_RY + 9) - 6);
    }
    band.moveTo(inner.first());
    for (const QPointF& q : inner) {
        band.lineTo(q);
    }
    // Frilled outer edge: scallops between consecutive outer points.
    for (int i = 24; i > 0; --i) {
        const QPointF a = outer[i], b = outer[i - 1];
        const QPointF m = (a + b) / 2;
        const QPointF out = m * 1.06;
        band.quadTo(out, b);
    }
    band.closeSubpath();
    (void)n;
    fill_outlined(
        p, band,
        vertical_gradient(-HEAD_RY - 12, -HEAD_RY + 20, palette::WHITE, palette::WHITE_SHADE), 2.0);
    // A thin blue ribbon line along the band.
    QPainterPath ribbon;
    for (int i = 0; i <= 24; ++i) {
        const QPointF q = (inner[i] * 0.55 + outer[i] * 0.45);
        if (i == 0) {
            ribbon.moveTo(q);
        } else {
            ribbon.lineTo(q);
        }
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(110, 180, 245), 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(ribbon);
}

void draw_whale_clip(QPainter& p, QPointF at) {
    // Tiny whale hair clip.
    QPainterPath whale;
    whale.addEllipse(at, 9, 6);
    QPainterPath tail;
    tail.moveTo(at + QPointF(-7, 0));
    tail.lineTo(at + QPointF(-15, -5));
    tail.lineTo(at + QPointF(-13, 1));
    tail.lineTo(at + QPointF(-15, 6));
    tail.closeSubpath();
    whale = whale.united(tail);
    fill_outlined(p, whale, QColor(96, 168, 240), 1.6);
    p.setPen(Qt::NoPen);
    p.setBrush(palette::WHITE);
    p.drawEllipse(at + QPointF(1, 3), 6, 2);
    p.setBrush(palette::PUPIL);
    p.drawEllipse(at + QPointF(4, -1), 1.3, 1.3);
}

}  // namespace

void draw_back_hair(QPainter& p, const Pose& pose, bool back_view) {
    (void)back_view;
    fill_outlined(p, back_hair_path(pose),
                  vertical_gradient(-HEAD_RY, HEAD_RY * 1.4, palette::HAIR, palette::HAIR_DARK),
                  2.2);
}

void draw_head_front(QPainter& p, const Pose& pose) {
    const double fx = face_shift(pose);
    const double swing = pose.hair_swing;
    // Bangs: the top of the head down to a scalloped fringe over the brow.
    QPainterPath bangs;
    bangs.moveTo(-HEAD_RX - 2, 8);
    bangs.cubicTo(-HEAD_RX - 6, -HEAD_RY - 10, HEAD_RX + 6, -HEAD_RY - 10, HEAD_RX + 2, 8);
    // Fringe from right to left: locks of alternating length.
    const double tips[] = {10, -2, 6, -6, 4, -4, 8, -2, 12};
    const int n = 8;
    QPointF prev(HEAD_RX + 2, 8);
    for (int i = 1; i <= n; ++i) {
        const double x = HEAD_RX + 2 - (2 * HEAD_RX + 4) * i / n + (i < n ? fx * 0.5 : 0);
        const double y = (i < n) ? -14 + tips[i] * 0.6 : 8;
        const QPointF tip((prev.x() + x) / 2 + 3, std::max(prev.y(), y) + 8 + tips[i - 1] * 0.4);
        bangs.quadTo(QPointF(prev.x() - 2, tip.y() - 6), tip);
        bangs.quadTo(QPointF(x + 2, tip.y() - 6), QPointF(x, y));
        prev = QPointF(x, y);
    }
    bangs.closeSubpath();
    fill_outlined(p, bangs, vertical_gradient(-HEAD_RY - 6, 10, palette::HAIR_LIGHT, palette::HAIR),
                  2.2);
    // Glossy highlight band.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 70));
    QPainterPath gloss;
    gloss.moveTo(-30 + fx * 0.3, -34);
    gloss.quadTo(0 + fx * 0.3, -44, 30 + fx * 0.3, -34);
    gloss.quadTo(0 + fx * 0.3, -39, -30 + fx * 0.3, -34);
    p.drawPath(gloss);
    // Side locks framing the face.
    for (int side = -1; side <= 1; side += 2) {
        const double x0 = side * (HEAD_RX - 4) + fx * 0.2;
        const double sway = (swing + side * 2) * 0.5;
        QPainterPath lock;
        lock.moveTo(x0 - side * 10, -10);
        lock.cubicTo(x0 + side * 6, 10, x0 + side * 4 + sway, 40, x0 + side * 2 + sway, 58);
        lock.cubicTo(x0 - side * 4 + sway, 46, x0 - side * 10, 20, x0 - side * 14, -6);
        lock.closeSubpath();
        fill_outlined(p, lock, vertical_gradient(-10, 58, palette::HAIR, palette::HAIR_DARK), 2.0);
        // Little ring holding the lock.
        p.setPen(QPen(palette::OUTLINE, 1.4));
        p.setBrush(QColor(120, 200, 255));
        p.drawEllipse(QPointF(x0 + side * 1 + sway * 0.6, 36), 4.5, 3);
    }
    // Ahoge: a curl of hair springing from the crown.
    QPainterPath ahoge;
    ahoge.moveTo(4, -HEAD_RY - 4);
    ahoge.cubicTo(0, -HEAD_RY - 24, 22 + swing * 0.4, -HEAD_RY - 26, 14 + swing * 0.5,
                  -HEAD_RY - 12);
    outlined_stroke(p, ahoge, 3.5, palette::HAIR, 1.6);
    draw_headband(p, pose, false);
    draw_whale_clip(p, QPointF(HEAD_RX - 14 + fx * 0.3, -30));
}

void draw_head_back(QPainter& p, const Pose& pose) {
    fill_outlined(p, back_hair_path(pose),
                  vertical_gradient(-HEAD_RY, HEAD_RY * 1.4, palette::HAIR, palette::HAIR_DARK),
                  2.2);
    p.setPen(QPen(with_alpha(palette::HAIR_DARK, 0.8), 1.6, Qt::SolidLine, Qt::RoundCap));
    for (int i = -2; i <= 2; ++i) {
        p.drawLine(QPointF(i * 10, -HEAD_RY + 8), QPointF(i * 16, HEAD_RY + 10));
    }
    draw_headband(p, pose, true);
    // Headband ribbon tied at the back.
    QPainterPath bow;
    bow.addEllipse(QPointF(-10, HEAD_RY * 0.2), 10, 6);
    bow.addEllipse(QPointF(10, HEAD_RY * 0.2), 10, 6);
    fill_outlined(p, bow, QColor(110, 180, 245), 1.6);
}

void draw_face_skin(QPainter& p, const Pose& pose) {
    const double fx = face_shift(pose);
    QPainterPath face;
    face.moveTo(-HEAD_RX + 2, -6);
    face.cubicTo(-HEAD_RX + 2, 34, -26 + fx * 0.4, 48, 0 + fx * 0.5, 48);
    face.cubicTo(26 + fx * 0.4, 48, HEAD_RX - 2, 34, HEAD_RX - 2, -6);
    face.cubicTo(HEAD_RX - 2, -40, -HEAD_RX + 2, -40, -HEAD_RX + 2, -6);
    face.closeSubpath();
    QRadialGradient g(QPointF(fx, 6), 64);
    g.setColorAt(0, palette::SKIN);
    g.setColorAt(0.75, palette::SKIN);
    g.setColorAt(1, palette::SKIN_SHADE);
    fill_outlined(p, face, g, 2.2);
    // Cheeks puff out sideways.
    if (pose.cheeks > 0.02) {
        for (int side = -1; side <= 1; side += 2) {
            QPainterPath c;
            c.addEllipse(QPointF(fx + side * 36, 26), 10 + 6 * pose.cheeks, 8 + 5 * pose.cheeks);
            p.setPen(Qt::NoPen);
            p.setBrush(palette::SKIN);
            p.drawPath(c);
        }
    }
}

}  // namespace chargen
