#include "whale.h"

#include <cmath>
#include <random>
#include <vector>

#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTransform>

namespace eggpics {
namespace {

const QColor OUTLINE{30, 52, 92};

QImage canvas(int side) {
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

void sky(QPainter& p, int side, const QColor& top, const QColor& bottom) {
    QLinearGradient g(0, 0, 0, side);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillRect(QRectF(0, 0, side, side), g);
}

void sea(QPainter& p, int side, double level, const QColor& top, const QColor& bottom) {
    QPainterPath water;
    water.moveTo(0, level);
    const int waves = 6;
    for (int i = 0; i < waves; ++i) {
        const double x0 = side * i / double(waves);
        const double x1 = side * (i + 1) / double(waves);
        water.quadTo((x0 + x1) / 2, level - side * 0.02, x1, level);
    }
    water.lineTo(side, side);
    water.lineTo(0, side);
    water.closeSubpath();
    QLinearGradient g(0, level, 0, side);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.setPen(Qt::NoPen);
    p.fillPath(water, g);
}

void star(QPainter& p, QPointF c, double r, const QColor& colour) {
    QPainterPath path;
    for (int i = 0; i < 10; ++i) {
        const double a = M_PI / 2 + i * M_PI / 5;
        const double radius = i % 2 == 0 ? r : r * 0.42;
        const QPointF point(c.x() + radius * std::cos(a), c.y() - radius * std::sin(a));
        i == 0 ? path.moveTo(point) : path.lineTo(point);
    }
    path.closeSubpath();
    p.fillPath(path, colour);
}

void bubble(QPainter& p, QPointF c, double r) {
    p.setPen(QPen(QColor(255, 255, 255, 200), std::max(1.5, r * 0.12)));
    p.setBrush(QColor(255, 255, 255, 50));
    p.drawEllipse(c, r, r);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 190));
    p.drawEllipse(c + QPointF(-r * 0.35, -r * 0.35), r * 0.22, r * 0.22);
}

QImage avatar(int side) {
    QImage image = canvas(side);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient g(side * 0.5, side * 0.4, side * 0.75);
    g.setColorAt(0, QColor(190, 232, 255));
    g.setColorAt(1, QColor(96, 170, 232));
    p.fillRect(image.rect(), g);
    WhaleLook look;
    const QPointF centre(side * 0.5, side * 0.62);
    draw_spout(p, whale_blowhole(centre, side * 0.86, look), side * 0.32, QColor(255, 255, 255));
    draw_whale(p, centre, side * 0.86, look);
    return image;
}

QImage spout_day(int side) {
    QImage image = canvas(side);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    sky(p, side, QColor(120, 196, 250), QColor(222, 244, 255));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 222, 96));
    p.drawEllipse(QPointF(side * 0.82, side * 0.16), side * 0.08, side * 0.08);
    WhaleLook look;
    const QPointF centre(side * 0.48, side * 0.64);
    draw_spout(p, whale_blowhole(centre, side * 0.62, look), side * 0.3, QColor(255, 255, 255));
    draw_whale(p, centre, side * 0.62, look);
    sea(p, side, side * 0.74, QColor(40, 120, 200, 235), QColor(16, 60, 130));
    return image;
}

QImage night(int side) {
    QImage image = canvas(side);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    sky(p, side, QColor(16, 22, 64), QColor(60, 52, 120));
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(0, 1);
    for (int i = 0; i < 40; ++i) {
        star(p, QPointF(u(rng) * side, u(rng) * side * 0.6), side * (0.006 + 0.012 * u(rng)),
             QColor(255, 240, 180, 120 + int(120 * u(rng))));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 246, 200));
    p.drawEllipse(QPointF(side * 0.22, side * 0.2), side * 0.09, side * 0.09);
    p.setBrush(QColor(16, 22, 64));
    p.drawEllipse(QPointF(side * 0.26, side * 0.18), side * 0.08, side * 0.08);
    WhaleLook look;
    look.body = QColor(72, 96, 178);
    look.eyes_closed = true;
    draw_whale(p, QPointF(side * 0.52, side * 0.66), side * 0.6, look);
    sea(p, side, side * 0.75, QColor(28, 44, 110, 235), QColor(10, 16, 48));
    return image;
}

QImage sunset_jump(int side) {
    QImage image = canvas(side);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    sky(p, side, QColor(252, 150, 120), QColor(255, 214, 150));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 236, 170));
    p.drawEllipse(QPointF(side * 0.5, side * 0.72), side * 0.2, side * 0.2);
    WhaleLook look;
    look.body = QColor(88, 90, 160);
    look.tilt_degrees = -28;
    draw_whale(p, QPointF(side * 0.48, side * 0.46), side * 0.58, look);
    sea(p, side, side * 0.72, QColor(190, 110, 140, 240), QColor(90, 60, 120));
    for (int i = 0; i < 6; ++i) {
        bubble(p, QPointF(side * (0.3 + 0.08 * i), side * (0.7 - 0.03 * (i % 3))), side * 0.015);
    }
    return image;
}

QImage party(int side) {
    QImage image = canvas(side);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    sky(p, side, QColor(255, 244, 214), QColor(255, 222, 236));
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(0, 1);
    const QColor confetti[] = {QColor(255, 96, 120), QColor(255, 196, 60), QColor(80, 196, 140),
                               QColor(96, 140, 255), QColor(196, 110, 240)};
    for (int i = 0; i < 70; ++i) {
        p.save();
        p.translate(u(rng) * side, u(rng) * side);
        p.rotate(u(rng) * 180);
        p.fillRect(QRectF(-side * 0.008, -side * 0.016, side * 0.016, side * 0.032),
                   confetti[i % 5]);
        p.restore();
    }
    WhaleLook look;
    look.facing_left = true;
    const QPointF centre(side * 0.5, side * 0.62);
    draw_whale(p, centre, side * 0.66, look);
    // A party hat on the head.
    const QPointF head = whale_head_top(centre, side * 0.66, look);
    QPainterPath hat;
    hat.moveTo(head + QPointF(-side * 0.07, side * 0.015));
    hat.lineTo(head + QPointF(side * 0.01, -side * 0.2));
    hat.lineTo(head + QPointF(side * 0.08, -side * 0.005));
    hat.closeSubpath();
    p.setPen(QPen(OUTLINE, side * 0.006));
    p.setBrush(QColor(255, 96, 120));
    p.drawPath(hat);
    p.setBrush(QColor(255, 220, 80));
    p.drawEllipse(head + QPointF(side * 0.01, -side * 0.2), side * 0.02, side * 0.02);
    return image;
}

QImage underwater(int side) {
    QImage image = canvas(side);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    sky(p, side, QColor(60, 170, 220), QColor(10, 60, 120));
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 5; ++i) {
        QLinearGradient ray(side * (0.1 + 0.2 * i), 0, side * (0.2 + 0.2 * i), side);
        ray.setColorAt(0, QColor(255, 255, 255, 60));
        ray.setColorAt(1, QColor(255, 255, 255, 0));
        QPainterPath beam;
        beam.moveTo(side * (0.08 + 0.2 * i), 0);
        beam.lineTo(side * (0.16 + 0.2 * i), 0);
        beam.lineTo(side * (0.3 + 0.2 * i), side);
        beam.lineTo(side * (0.18 + 0.2 * i), side);
        p.fillPath(beam, ray);
    }
    WhaleLook look;
    look.body = QColor(44, 104, 170);
    draw_whale(p, QPointF(side * 0.46, side * 0.56), side * 0.7, look);
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(0, 1);
    for (int i = 0; i < 14; ++i) {
        bubble(p, QPointF(side * (0.62 + 0.3 * u(rng)), side * (0.08 + 0.5 * u(rng))),
               side * (0.012 + 0.03 * u(rng)));
    }
    return image;
}

QImage rainbow(int side) {
    QImage image = canvas(side);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    sky(p, side, QColor(150, 214, 255), QColor(236, 248, 255));
    const QColor bands[] = {QColor(255, 96, 96),   QColor(255, 170, 70), QColor(255, 230, 90),
                            QColor(110, 210, 120), QColor(90, 160, 255), QColor(160, 110, 230)};
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 6; ++i) {
        p.setPen(QPen(bands[i], side * 0.022, Qt::SolidLine, Qt::FlatCap));
        const double r = side * (0.36 - 0.022 * i);
        p.drawArc(QRectF(side * 0.5 - r, side * 0.5 - r, 2 * r, 2 * r), 0, 180 * 16);
    }
    WhaleLook look;
    look.body = QColor(70, 140, 210);
    const QPointF centre(side * 0.5, side * 0.68);
    draw_spout(p, whale_blowhole(centre, side * 0.56, look), side * 0.22, QColor(255, 255, 255));
    draw_whale(p, centre, side * 0.56, look);
    sea(p, side, side * 0.77, QColor(60, 150, 220, 235), QColor(20, 80, 160));
    return image;
}

}  // namespace

namespace {

QPointF on_whale(QPointF centre, double size, const WhaleLook& look, QPointF local) {
    QTransform t;
    t.translate(centre.x(), centre.y());
    t.rotate(look.tilt_degrees);
    if (look.facing_left) {
        t.scale(-1, 1);
    }
    return t.map(local * (size / 2));
}

}  // namespace

QPointF whale_blowhole(QPointF centre, double size, const WhaleLook& look) {
    return on_whale(centre, size, look, QPointF(-0.22, -0.54));
}

QPointF whale_head_top(QPointF centre, double size, const WhaleLook& look) {
    return on_whale(centre, size, look, QPointF(-0.45, -0.46));
}

void draw_spout(QPainter& p, QPointF base, double size, const QColor& water) {
    p.save();
    p.setPen(QPen(OUTLINE, size * 0.02));
    p.setBrush(water);
    QPainterPath stem;
    stem.moveTo(base + QPointF(-size * 0.05, 0));
    stem.cubicTo(base + QPointF(-size * 0.06, -size * 0.4),
                 base + QPointF(-size * 0.02, -size * 0.5), base + QPointF(0, -size * 0.6));
    stem.cubicTo(base + QPointF(size * 0.02, -size * 0.5), base + QPointF(size * 0.06, -size * 0.4),
                 base + QPointF(size * 0.05, 0));
    stem.closeSubpath();
    p.drawPath(stem);
    for (int side : {-1, 1}) {
        QPainterPath drop;
        const QPointF top = base + QPointF(0, -size * 0.6);
        drop.moveTo(top);
        drop.cubicTo(top + QPointF(side * size * 0.2, -size * 0.22),
                     top + QPointF(side * size * 0.42, -size * 0.08),
                     top + QPointF(side * size * 0.46, size * 0.12));
        drop.cubicTo(top + QPointF(side * size * 0.36, size * 0.02),
                     top + QPointF(side * size * 0.18, -size * 0.04), top);
        p.drawPath(drop);
    }
    p.restore();
}

void draw_whale(QPainter& p, QPointF centre, double size, const WhaleLook& look) {
    p.save();
    p.translate(centre);
    p.rotate(look.tilt_degrees);
    if (look.facing_left) {
        p.scale(-1, 1);
    }
    const double w = size / 2;
    const double line = size * 0.012;
    QPen outline(OUTLINE, line, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);

    // Tail on the right, body a round teardrop facing left.
    QPainterPath tail;
    tail.moveTo(w * 0.62, -w * 0.02);
    tail.cubicTo(w * 0.8, -w * 0.12, w * 0.9, -w * 0.36, w * 1.02, -w * 0.5);
    tail.cubicTo(w * 1.0, -w * 0.3, w * 0.98, -w * 0.24, w * 0.94, -w * 0.16);
    tail.cubicTo(w * 1.04, -w * 0.2, w * 1.12, -w * 0.22, w * 1.2, -w * 0.2);
    tail.cubicTo(w * 1.04, -w * 0.04, w * 0.86, w * 0.12, w * 0.62, w * 0.2);
    tail.closeSubpath();
    p.setPen(outline);
    p.setBrush(look.body);
    p.drawPath(tail);

    QPainterPath body;
    body.moveTo(-w * 0.9, w * 0.05);
    body.cubicTo(-w * 0.92, -w * 0.5, -w * 0.3, -w * 0.62, w * 0.15, -w * 0.42);
    body.cubicTo(w * 0.5, -w * 0.28, w * 0.66, -w * 0.06, w * 0.7, w * 0.08);
    body.cubicTo(w * 0.6, w * 0.36, w * 0.1, w * 0.46, -w * 0.3, w * 0.44);
    body.cubicTo(-w * 0.7, w * 0.42, -w * 0.88, w * 0.3, -w * 0.9, w * 0.05);
    QLinearGradient shade(0, -w * 0.6, 0, w * 0.45);
    shade.setColorAt(0, look.body.lighter(118));
    shade.setColorAt(1, look.body.darker(112));
    p.setBrush(shade);
    p.drawPath(body);

    // Belly stripes.
    QPainterPath belly;
    belly.moveTo(-w * 0.86, w * 0.12);
    belly.cubicTo(-w * 0.6, w * 0.2, -w * 0.1, w * 0.26, w * 0.5, w * 0.22);
    belly.cubicTo(w * 0.2, w * 0.42, -w * 0.3, w * 0.46, -w * 0.6, w * 0.36);
    belly.cubicTo(-w * 0.78, w * 0.3, -w * 0.86, w * 0.2, -w * 0.86, w * 0.12);
    p.setBrush(look.belly);
    p.drawPath(belly);
    p.setPen(QPen(look.belly.darker(115), line * 0.7));
    for (int i = 1; i <= 3; ++i) {
        const double y = w * (0.2 + 0.06 * i);
        p.drawLine(QPointF(-w * (0.7 - 0.05 * i), y), QPointF(w * (0.2 - 0.12 * i), y + w * 0.02));
    }

    // Flipper.
    QPainterPath flipper;
    flipper.moveTo(-w * 0.2, w * 0.28);
    flipper.cubicTo(-w * 0.14, w * 0.48, -w * 0.02, w * 0.56, w * 0.08, w * 0.56);
    flipper.cubicTo(w * 0.04, w * 0.44, -w * 0.04, w * 0.32, -w * 0.2, w * 0.28);
    p.setPen(outline);
    p.setBrush(look.body.darker(108));
    p.drawPath(flipper);

    // Face: eye, cheek and mouth.
    const QPointF eye(-w * 0.5, -w * 0.08);
    if (look.eyes_closed) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(OUTLINE, line * 1.3, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(QRectF(eye.x() - w * 0.07, eye.y() - w * 0.05, w * 0.14, w * 0.1), 200 * 16,
                  140 * 16);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(OUTLINE);
        p.drawEllipse(eye, w * 0.065, w * 0.075);
        p.setBrush(Qt::white);
        p.drawEllipse(eye + QPointF(-w * 0.02, -w * 0.03), w * 0.024, w * 0.024);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 140, 160, 150));
    p.drawEllipse(QPointF(-w * 0.62, w * 0.06), w * 0.07, w * 0.045);
    if (look.smiling) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(OUTLINE, line * 1.1, Qt::SolidLine, Qt::RoundCap));
        QPainterPath mouth;
        mouth.moveTo(-w * 0.84, w * 0.08);
        mouth.quadTo(-w * 0.72, w * 0.18, -w * 0.56, w * 0.12);
        p.drawPath(mouth);
    }
    p.restore();
}

const std::vector<Scene>& scenes() {
    static const std::vector<Scene> all = {
        {QStringLiteral("dozedeviv.jpg"), avatar},
        {QStringLiteral("whale_spout_day.jpg"), spout_day},
        {QStringLiteral("whale_night_nap.jpg"), night},
        {QStringLiteral("whale_sunset_jump.jpg"), sunset_jump},
        {QStringLiteral("whale_party.jpg"), party},
        {QStringLiteral("whale_underwater.jpg"), underwater},
        {QStringLiteral("whale_rainbow.jpg"), rainbow},
    };
    return all;
}

}  // namespace eggpics
