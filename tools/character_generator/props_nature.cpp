// Creatures, plants and weather for the acts.
#include <cmath>

#include "paint.h"
#include "pose.h"
#include "props.h"

namespace chargen::props {

using namespace chargen;

void blue_whale(QPainter& p, QPointF c, double s, double tail_phase, bool facing_right) {
    p.save();
    p.translate(c);
    p.scale(facing_right ? s : -s, s);
    // Body: a long rounded shape with a big head to the right.
    QPainterPath body;
    body.moveTo(110, 0);
    body.cubicTo(110, -46, 40, -56, -20, -44);
    body.cubicTo(-70, -34, -110, -16, -140, -6 + 6 * tail_phase);
    body.cubicTo(-110, 10, -60, 34, 0, 36);
    body.cubicTo(60, 38, 110, 30, 110, 0);
    body.closeSubpath();
    // Fluke.
    QPainterPath fluke;
    const double tp = 10 * tail_phase;
    fluke.moveTo(-132, -4 + tp * 0.5);
    fluke.cubicTo(-150, -20 + tp, -170, -36 + tp, -178, -30 + tp);
    fluke.cubicTo(-170, -14 + tp, -160, -6 + tp, -156, -2 + tp);
    fluke.cubicTo(-168, 4 + tp, -176, 16 + tp, -172, 24 + tp);
    fluke.cubicTo(-156, 18 + tp, -142, 8 + tp, -132, 4 + tp * 0.5);
    fluke.closeSubpath();
    QPainterPath whole = body.united(fluke);
    QLinearGradient g(0, -56, 0, 36);
    g.setColorAt(0, QColor(60, 110, 200));
    g.setColorAt(1, QColor(30, 70, 150));
    fill_outlined(p, whole, g, 2.6);
    // Pale grooved belly.
    QPainterPath belly;
    belly.moveTo(104, 12);
    belly.cubicTo(80, 34, 20, 38, -40, 22);
    belly.cubicTo(10, 20, 70, 14, 104, 12);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 226, 255));
    p.drawPath(belly);
    p.setPen(QPen(QColor(150, 190, 240), 1.4));
    for (int i = 0; i < 4; ++i) {
        p.drawLine(QPointF(90 - i * 22, 16 + i * 2), QPointF(70 - i * 22, 22 + i * 2));
    }
    // Flipper, eye, blush and a smile.
    QPainterPath fin;
    fin.moveTo(40, 14);
    fin.cubicTo(30, 34, 14, 44, 4, 42);
    fin.cubicTo(12, 30, 20, 20, 26, 12);
    fill_outlined(p, fin, QColor(44, 90, 176), 2);
    p.setPen(Qt::NoPen);
    p.setBrush(palette::PUPIL);
    p.drawEllipse(QPointF(72, -8), 5, 6);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(70, -10), 2, 2);
    p.setBrush(with_alpha(palette::BLUSH, 0.6));
    p.drawEllipse(QPointF(80, 4), 8, 4);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(palette::OUTLINE, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(QRectF(88, -2, 14, 10), 200 * 16, 140 * 16);
    // Spots.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 60));
    for (int i = 0; i < 5; ++i) {
        p.drawEllipse(QPointF(30 - i * 26, -34 + (i % 2) * 8), 4, 3);
    }
    p.restore();
}

void bird(QPainter& p, QPointF c, double s, double flap, bool facing_right) {
    p.save();
    p.translate(c);
    p.scale(facing_right ? s : -s, s);
    fill_outlined(p, ellipse_path(QPointF(0, 0), 10, 8), QColor(255, 220, 90), 1.6);
    QPainterPath wing;
    wing.moveTo(-3, -1);
    wing.quadTo(-10, -12 * flap - 2, -14, -10 * flap + 2);
    wing.quadTo(-8, 3, -3, 3);
    fill_outlined(p, wing, QColor(255, 200, 60), 1.4);
    QPainterPath beak;
    beak.moveTo(9, -1);
    beak.lineTo(14, 1);
    beak.lineTo(9, 3);
    beak.closeSubpath();
    fill_outlined(p, beak, QColor(255, 140, 60), 1.2);
    p.setPen(Qt::NoPen);
    p.setBrush(palette::PUPIL);
    p.drawEllipse(QPointF(5, -2), 1.6, 1.8);
    p.setBrush(with_alpha(palette::BLUSH, 0.7));
    p.drawEllipse(QPointF(4, 3), 2.5, 1.5);
    p.restore();
}

void fish(QPainter& p, QPointF c, double s, double wiggle, bool facing_right,
          const QColor& colour) {
    p.save();
    p.translate(c);
    p.scale(facing_right ? s : -s, s);
    QPainterPath f;
    f.addEllipse(QPointF(0, 0), 11, 7);
    QPainterPath tail;
    tail.moveTo(-8, 0);
    tail.lineTo(-17, -7 + 3 * wiggle);
    tail.lineTo(-17, 7 + 3 * wiggle);
    tail.closeSubpath();
    fill_outlined(p, f.united(tail),
                  radial_gradient(QPointF(2, -2), 12, colour.lighter(140), colour), 1.5);
    p.setPen(Qt::NoPen);
    p.setBrush(palette::PUPIL);
    p.drawEllipse(QPointF(5, -1.5), 1.6, 1.8);
    p.restore();
}

void bunny(QPainter& p, QPointF c, double s, bool facing_right) {
    p.save();
    p.translate(c);
    p.scale(facing_right ? s : -s, s);
    QPainterPath b;
    b.addEllipse(QPointF(0, -9), 12, 9);
    b.addEllipse(QPointF(9, -18), 7.5, 7);
    QPainterPath ears;
    ears.addEllipse(QPointF(6, -32), 2.8, 9);
    ears.addEllipse(QPointF(12, -31), 2.8, 9);
    fill_outlined(p, ears, QColor(255, 255, 255), 1.4);
    fill_outlined(p, b.simplified(), QColor(255, 255, 255), 1.6);
    fill_outlined(p, circle_path(QPointF(-12, -10), 3.5), QColor(255, 255, 255), 1.3);
    p.setPen(Qt::NoPen);
    p.setBrush(palette::PUPIL);
    p.drawEllipse(QPointF(12, -19), 1.6, 1.9);
    p.setBrush(with_alpha(palette::BLUSH, 0.8));
    p.drawEllipse(QPointF(12, -14), 2.5, 1.5);
    p.restore();
}

void kitten(QPainter& p, QPointF c, double s, double tail_phase) {
    p.save();
    p.translate(c);
    p.scale(s, s);
    QPainterPath tail;
    tail.moveTo(-10, -6);
    tail.cubicTo(-22, -10, -20, -26 + 4 * tail_phase, -14 + 4 * tail_phase, -30);
    outlined_stroke(p, tail, 4, QColor(255, 190, 120), 1.4);
    QPainterPath body;
    body.addEllipse(QPointF(0, -9), 12, 9);
    body.addEllipse(QPointF(6, -22), 10, 9);
    QPainterPath ears;
    ears.moveTo(-1, -28);
    ears.lineTo(0, -38);
    ears.lineTo(6, -30);
    ears.moveTo(8, -30);
    ears.lineTo(14, -38);
    ears.lineTo(15, -27);
    fill_outlined(p, body.simplified().united(ears), QColor(255, 190, 120), 1.6);
    p.setPen(Qt::NoPen);
    p.setBrush(palette::PUPIL);
    p.drawEllipse(QPointF(3, -22), 1.6, 2);
    p.drawEllipse(QPointF(10, -22), 1.6, 2);
    p.setPen(QPen(palette::OUTLINE, 1.1));
    p.drawArc(QRectF(4, -19, 3, 2.5), 180 * 16, 180 * 16);
    p.drawArc(QRectF(7, -19, 3, 2.5), 180 * 16, 180 * 16);
    p.restore();
}

void leaf(QPainter& p, QPointF c, double angle, double s, const QColor& colour) {
    at(p, c, angle, s, [&] {
        QPainterPath l;
        l.moveTo(-9, 0);
        l.cubicTo(-4, -7, 5, -7, 9, 0);
        l.cubicTo(5, 7, -4, 7, -9, 0);
        fill_outlined(p, l, colour, 1.2);
        p.setPen(QPen(colour.darker(140), 1));
        p.drawLine(QPointF(-11, 0), QPointF(7, 0));
    });
}

void moon(QPainter& p, QPointF c, double r, double glow) {
    QRadialGradient halo(c, r * 2);
    halo.setColorAt(0, QColor(255, 240, 180, static_cast<int>(120 * glow)));
    halo.setColorAt(1, QColor(255, 240, 180, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(halo);
    p.drawEllipse(c, r * 2, r * 2);
    fill_outlined(p, circle_path(c, r),
                  radial_gradient(c + QPointF(-r * 0.3, -r * 0.3), r * 1.3, QColor(255, 252, 220),
                                  QColor(255, 220, 130)),
                  1.8);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(240, 200, 110, 120));
    p.drawEllipse(c + QPointF(r * 0.3, r * 0.1), r * 0.18, r * 0.15);
    p.drawEllipse(c + QPointF(-r * 0.25, r * 0.35), r * 0.12, r * 0.1);
    // A rabbit silhouette on the moon.
    p.setBrush(QColor(230, 190, 110, 140));
    p.drawEllipse(c + QPointF(-r * 0.2, -r * 0.2), r * 0.2, r * 0.16);
    p.drawEllipse(c + QPointF(-r * 0.12, -r * 0.44), r * 0.05, r * 0.16);
}

void snowflake(QPainter& p, QPointF c, double r, double angle) {
    at(p, c, angle, 1, [&] {
        p.setPen(QPen(QColor(120, 170, 230), 3.2, Qt::SolidLine, Qt::RoundCap));
        for (int i = 0; i < 3; ++i) {
            const double a = i * M_PI / 3;
            p.drawLine(QPointF(-std::cos(a) * r, -std::sin(a) * r),
                       QPointF(std::cos(a) * r, std::sin(a) * r));
        }
        p.setPen(QPen(QColor(255, 255, 255), 1.6, Qt::SolidLine, Qt::RoundCap));
        for (int i = 0; i < 3; ++i) {
            const double a = i * M_PI / 3;
            p.drawLine(QPointF(-std::cos(a) * r, -std::sin(a) * r),
                       QPointF(std::cos(a) * r, std::sin(a) * r));
        }
    });
}

void snowman(QPainter& p, QPointF base, double build, double melt) {
    // build: 0..1 bottom ball rolls up, 1..2 head goes on, 2..3 face and scarf.
    const double sink = 1 - melt;
    if (sink <= 0.02) {
        return;
    }
    const double r1 = 22 * std::min(1.0, build) * (0.5 + 0.5 * sink);
    if (r1 > 1) {
        const QPointF c1 = base + QPointF(0, -r1 * 0.95);
        fill_outlined(p, ellipse_path(c1, r1, r1 * 0.95),
                      radial_gradient(c1 + QPointF(-r1 * 0.3, -r1 * 0.3), r1 * 1.4,
                                      QColor(255, 255, 255), QColor(200, 225, 250)),
                      2);
        const double r2 = 15 * clamp01(build - 1) * (0.5 + 0.5 * sink);
        if (r2 > 1) {
            const QPointF c2 = c1 + QPointF(0, -r1 * 0.85 - r2 * 0.85);
            fill_outlined(p, circle_path(c2, r2),
                          radial_gradient(c2 + QPointF(-r2 * 0.3, -r2 * 0.3), r2 * 1.4,
                                          QColor(255, 255, 255), QColor(200, 225, 250)),
                          2);
            const double face = clamp01(build - 2) * sink;
            if (face > 0.01) {
                p.save();
                p.setOpacity(p.opacity() * face);
                p.setPen(Qt::NoPen);
                p.setBrush(palette::PUPIL);
                p.drawEllipse(c2 + QPointF(-5, -3), 2, 2.3);
                p.drawEllipse(c2 + QPointF(5, -3), 2, 2.3);
                QPainterPath nose;
                nose.moveTo(c2 + QPointF(0, 0));
                nose.lineTo(c2 + QPointF(12, 3));
                nose.lineTo(c2 + QPointF(0, 4));
                nose.closeSubpath();
                fill_outlined(p, nose, QColor(255, 140, 40), 1.2);
                QPainterPath scarf;
                scarf.addRoundedRect(QRectF(c2.x() - r2, c2.y() + r2 * 0.6, 2 * r2, 6), 3, 3);
                scarf.addRoundedRect(QRectF(c2.x() + r2 * 0.4, c2.y() + r2 * 0.6, 6, 14), 3, 3);
                fill_outlined(p, scarf.simplified(), QColor(80, 150, 240), 1.4);
                // Bucket hat.
                QPainterPath hat;
                hat.moveTo(c2 + QPointF(-r2 * 0.7, -r2 * 0.7));
                hat.lineTo(c2 + QPointF(-r2 * 0.5, -r2 * 1.5));
                hat.lineTo(c2 + QPointF(r2 * 0.5, -r2 * 1.5));
                hat.lineTo(c2 + QPointF(r2 * 0.7, -r2 * 0.7));
                hat.closeSubpath();
                fill_outlined(p, hat, QColor(90, 170, 250), 1.4);
                p.restore();
            }
        }
    }
}

void water_drops(QPainter& p, QPointF c, double spread, double alpha) {
    if (alpha <= 0) {
        return;
    }
    p.save();
    p.setOpacity(p.opacity() * alpha);
    for (int i = 0; i < 6; ++i) {
        const double a = -M_PI * (0.15 + 0.7 * i / 5.0);
        const QPointF q = c + QPointF(std::cos(a), std::sin(a)) * spread;
        fill_outlined(p, ellipse_path(q, 2.8, 3.4), QColor(140, 210, 255), 1.1);
    }
    p.restore();
}

}  // namespace chargen::props
