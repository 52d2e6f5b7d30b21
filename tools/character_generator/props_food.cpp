// Food and drink for the eating acts.
#include <cmath>

#include "paint.h"
#include "pose.h"
#include "props.h"

namespace chargen::props {

using namespace chargen;

namespace {

// A disc with a bite taken out on its upper right.
QPainterPath bitten_disc(QPointF c, double r, double bitten) {
    QPainterPath d;
    d.addEllipse(c, r, r);
    if (bitten > 0.01) {
        QPainterPath bite;
        for (int i = 0; i < 3; ++i) {
            bite.addEllipse(c + QPointF(r * 0.75, -r * (0.6 - i * 0.45)), r * 0.32 * bitten + 1,
                            r * 0.32 * bitten + 1);
        }
        d = d.subtracted(bite);
    }
    return d;
}

}  // namespace

void cookie(QPainter& p, QPointF c, double r, double bitten) {
    fill_outlined(p, bitten_disc(c, r, bitten),
                  radial_gradient(c, r, QColor(236, 180, 110), QColor(200, 140, 80)), 1.6);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(90, 50, 30));
    for (int i = 0; i < 4; ++i) {
        p.drawEllipse(c + QPointF(std::cos(i * 1.9) * r * 0.5, std::sin(i * 1.9) * r * 0.5), 1.6,
                      1.4);
    }
}

void rice_bowl(QPainter& p, QPointF c, double fill) {
    at(p, c, 0, 1, [&] {
        // Heap of rice above the rim.
        QPainterPath rice;
        rice.addEllipse(QPointF(0, -2), 17, 4 + 8 * fill);
        fill_outlined(p, rice, QColor(255, 255, 252), 1.6);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(225, 230, 240));
        for (int i = 0; i < 6; ++i) {
            p.drawEllipse(QPointF(-10 + i * 4, -4 - 3 * fill + (i % 2) * 3), 1.4, 0.9);
        }
        QPainterPath bowl;
        bowl.moveTo(-19, -2);
        bowl.cubicTo(-18, 16, 18, 16, 19, -2);
        bowl.closeSubpath();
        fill_outlined(p, bowl,
                      vertical_gradient(-2, 14, QColor(255, 236, 206), QColor(236, 196, 150)), 1.8);
        p.setPen(QPen(QColor(220, 80, 80), 1.8));
        p.drawLine(QPointF(-14, 5), QPointF(14, 5));
    });
}

void chopsticks(QPainter& p, QPointF grip, double angle, bool with_food) {
    at(p, grip, angle, 1, [&] {
        QPainterPath s;
        s.moveTo(-4, -2);
        s.lineTo(36, -5);
        s.moveTo(-4, 3);
        s.lineTo(36, -1);
        outlined_stroke(p, s, 2.2, QColor(200, 140, 90), 1);
        if (with_food) {
            fill_outlined(p, ellipse_path(QPointF(38, -3), 5, 4), QColor(255, 255, 250), 1.3);
        }
    });
}

void chips_bag(QPainter& p, QPointF c, double angle) {
    at(p, c, angle, 1, [&] {
        QPainterPath bag;
        bag.moveTo(-16, -22);
        for (int i = 0; i <= 8; ++i) {
            bag.lineTo(-16 + i * 4, -22 + (i % 2 ? -3 : 0));
        }
        bag.lineTo(17, 18);
        bag.quadTo(0, 22, -17, 18);
        bag.closeSubpath();
        fill_outlined(p, bag,
                      vertical_gradient(-24, 20, QColor(255, 210, 80), QColor(250, 150, 50)), 1.8);
        fill_outlined(p, circle_path(QPointF(0, 0), 9), QColor(255, 90, 80), 1.4);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 235, 150));
        p.drawEllipse(QPointF(0, 0), 5, 3.5);
    });
}

void chip(QPainter& p, QPointF c, double angle, double s) {
    at(p, c, angle, s, [&] {
        QPainterPath ch;
        ch.moveTo(-6, 2);
        ch.quadTo(-5, -6, 3, -5);
        ch.quadTo(8, -2, 6, 4);
        ch.quadTo(0, 7, -6, 2);
        fill_outlined(p, ch, QColor(255, 215, 110), 1.2);
    });
}

void token_coin(QPainter& p, QPointF c, double r, double glow) {
    if (glow > 0) {
        QRadialGradient g(c, r * 2);
        g.setColorAt(0, QColor(140, 220, 255, static_cast<int>(120 * glow)));
        g.setColorAt(1, QColor(140, 220, 255, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(c, r * 2, r * 2);
    }
    fill_outlined(p, circle_path(c, r),
                  radial_gradient(c + QPointF(-r * 0.3, -r * 0.3), r * 1.3, QColor(200, 245, 255),
                                  QColor(70, 150, 240)),
                  1.6);
    p.setPen(QPen(QColor(255, 255, 255), r * 0.22, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c + QPointF(-r * 0.4, -r * 0.4), c + QPointF(r * 0.4, -r * 0.4));
    p.drawLine(c + QPointF(0, -r * 0.4), c + QPointF(0, r * 0.5));
}

void toast(QPainter& p, QPointF c, double angle, double bitten) {
    at(p, c, angle, 1, [&] {
        QPainterPath t;
        t.moveTo(-12, 14);
        t.lineTo(-12, -6);
        t.cubicTo(-18, -18, -4, -20, 0, -14);
        t.cubicTo(4, -20, 18, -18, 12, -6);
        t.lineTo(12, 14);
        t.closeSubpath();
        if (bitten > 0.01) {
            QPainterPath bite;
            bite.addEllipse(QPointF(10, -14), 8 * bitten, 8 * bitten);
            bite.addEllipse(QPointF(2, -18), 6 * bitten, 6 * bitten);
            t = t.subtracted(bite);
        }
        fill_outlined(p, t, QColor(214, 150, 80), 1.8);
        QPainterPath inner;
        inner.addRoundedRect(QRectF(-9, -8, 18, 19), 4, 4);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 228, 170));
        p.drawPath(inner.intersected(t));
        p.setBrush(QColor(255, 240, 120));
        p.drawRoundedRect(QRectF(-4, -1, 8, 6), 2, 2);
    });
}

void milk_glass(QPainter& p, QPointF c, double level) {
    at(p, c, 0, 1, [&] {
        QPainterPath glass;
        glass.moveTo(-9, -16);
        glass.lineTo(9, -16);
        glass.lineTo(7, 14);
        glass.lineTo(-7, 14);
        glass.closeSubpath();
        QPainterPath milk;
        milk.addRect(QRectF(-10, 14 - 28 * level, 20, 28 * level));
        fill_outlined(p, glass, QColor(230, 245, 255, 160), 1.6);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255));
        p.drawPath(milk.intersected(glass));
        p.setBrush(QColor(255, 255, 255, 150));
        p.drawRect(QRectF(-6, -12, 2.5, 22));
    });
}

void bento(QPainter& p, QPointF c) {
    at(p, c, 0, 1, [&] {
        fill_outlined(p, rounded_rect_path(QRectF(-24, -8, 48, 18), 4), QColor(220, 70, 80), 1.8);
        fill_outlined(p, rounded_rect_path(QRectF(-21, -10, 42, 8), 3), QColor(255, 255, 250), 1.4);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(240, 60, 70));
        p.drawEllipse(QPointF(-8, -7), 3, 3);  // umeboshi
        p.setBrush(QColor(255, 200, 60));
        p.drawRoundedRect(QRectF(2, -10, 10, 5), 2, 2);  // tamagoyaki
        p.setBrush(QColor(90, 180, 80));
        p.drawEllipse(QPointF(16, -7), 4, 3);
        p.setBrush(QColor(230, 100, 90));
        p.drawEllipse(QPointF(-16, -7), 3.5, 2.6);  // octopus sausage
    });
}

void ramen_bowl(QPainter& p, QPointF c, double steam_phase) {
    at(p, c, 0, 1, [&] {
        fill_outlined(p, ellipse_path(QPointF(0, -2), 22, 5), QColor(250, 220, 150), 1.6);
        p.setPen(QPen(QColor(255, 240, 180), 1.6));
        for (int i = 0; i < 4; ++i) {
            p.drawArc(QRectF(-16 + i * 7, -5, 8, 5), 0, 180 * 16);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 250, 240));
        p.drawEllipse(QPointF(8, -3), 5, 2.5);
        p.setBrush(QColor(255, 200, 60));
        p.drawEllipse(QPointF(8, -3), 2.2, 1.4);
        p.setBrush(QColor(80, 160, 80));
        p.drawEllipse(QPointF(-8, -3), 3, 1.5);
        QPainterPath bowl;
        bowl.moveTo(-23, -2);
        bowl.cubicTo(-22, 18, 22, 18, 23, -2);
        bowl.closeSubpath();
        fill_outlined(p, bowl, vertical_gradient(-2, 16, QColor(240, 90, 80), QColor(190, 50, 50)),
                      1.8);
        p.setPen(QPen(QColor(255, 255, 255, 200), 1.4));
        p.drawLine(QPointF(-16, 6), QPointF(16, 6));
    });
    steam(p, c + QPointF(0, -10), steam_phase, 0.8);
}

void ice_cream(QPainter& p, QPointF grip, double angle, double melt, double licked) {
    at(p, grip, angle, 1, [&] {
        QPainterPath cone;
        cone.moveTo(-9, -8);
        cone.lineTo(9, -8);
        cone.lineTo(0, 16);
        cone.closeSubpath();
        fill_outlined(p, cone, QColor(230, 170, 100), 1.6);
        p.setPen(QPen(QColor(190, 120, 60), 1));
        p.drawLine(QPointF(-6, -4), QPointF(3, 8));
        p.drawLine(QPointF(6, -4), QPointF(-3, 8));
        // Scoops sag and drip as they melt.
        QPainterPath scoop;
        const double sag = 4 * melt;
        scoop.addEllipse(QPointF(0, -14 + sag * 0.5), 11 + sag * 0.3, 10 - sag * 0.5);
        scoop.addEllipse(QPointF(0, -26 + sag), 9 - licked * 2, 8.5 - licked * 2 - sag * 0.3);
        for (int i = 0; i < 3; ++i) {
            const double len = melt * (6 + 5 * i);
            if (len > 0.5) {
                scoop.addRoundedRect(QRectF(-8 + i * 7, -10, 4, len + 4), 2, 2);
                scoop.addEllipse(QPointF(-6 + i * 7, -6 + len), 2.6, 2.6);
            }
        }
        fill_outlined(
            p, scoop.simplified(),
            radial_gradient(QPointF(-3, -22), 18, QColor(210, 245, 255), QColor(120, 200, 245)),
            1.6);
        fill_outlined(p, circle_path(QPointF(2, -34 + sag * 1.2), 3), QColor(240, 60, 80), 1.2);
    });
}

void mooncake(QPainter& p, QPointF c, double r, double bitten) {
    QPainterPath d;
    for (int i = 0; i < 12; ++i) {
        const double a = i * M_PI / 6;
        d.addEllipse(c + QPointF(std::cos(a), std::sin(a)) * r * 0.82, r * 0.28, r * 0.28);
    }
    d.addEllipse(c, r * 0.88, r * 0.88);
    d = d.simplified();
    if (bitten > 0.01) {
        QPainterPath bite;
        bite.addEllipse(c + QPointF(r * 0.9, -r * 0.4), r * 0.45 * bitten, r * 0.45 * bitten);
        bite.addEllipse(c + QPointF(r * 0.8, r * 0.2), r * 0.35 * bitten, r * 0.35 * bitten);
        d = d.subtracted(bite);
    }
    fill_outlined(p, d, radial_gradient(c, r, QColor(240, 190, 110), QColor(196, 128, 60)), 1.6);
    p.setPen(QPen(QColor(170, 100, 40), 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, r * 0.5, r * 0.5);
    p.drawLine(c + QPointF(-r * 0.3, 0), c + QPointF(r * 0.3, 0));
    p.drawLine(c + QPointF(0, -r * 0.3), c + QPointF(0, r * 0.3));
}

void steam(QPainter& p, QPointF c, double phase, double alpha) {
    for (int i = 0; i < 3; ++i) {
        const double ph = std::fmod(phase + i / 3.0, 1.0);
        QPainterPath s;
        const QPointF b = c + QPointF(-10 + i * 10, -ph * 26);
        s.moveTo(b);
        s.cubicTo(b + QPointF(-5, -5), b + QPointF(5, -9), b + QPointF(0, -14));
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(255, 255, 255, static_cast<int>(200 * alpha * bump(ph, 0, 1))), 3,
                      Qt::SolidLine, Qt::RoundCap));
        p.drawPath(s);
    }
}

}  // namespace chargen::props
