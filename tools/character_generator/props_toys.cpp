// Toys and tools held or shown in the acts.
#include <cmath>

#include "paint.h"
#include "pose.h"
#include "props.h"

namespace chargen::props {

using namespace chargen;

void rubik_cube(QPainter& p, QPointF c, double angle, double twist) {
    // Front face of a cube seen a little from above; the top row turns.
    static const QColor colours[] = {QColor(240, 70, 70),  QColor(250, 210, 60),
                                     QColor(70, 180, 90),  QColor(60, 130, 230),
                                     QColor(255, 150, 50), QColor(250, 250, 250)};
    at(p, c, angle, 1, [&] {
        const double s = 9;
        // Top face (parallelogram).
        QPainterPath top;
        top.moveTo(-1.5 * s, -1.5 * s);
        top.lineTo(-0.5 * s, -2.3 * s);
        top.lineTo(2.5 * s, -2.3 * s);
        top.lineTo(1.5 * s, -1.5 * s);
        top.closeSubpath();
        fill_outlined(p, top, colours[1].lighter(110), 1.6);
        QPainterPath side;
        side.moveTo(1.5 * s, -1.5 * s);
        side.lineTo(2.5 * s, -2.3 * s);
        side.lineTo(2.5 * s, 0.7 * s);
        side.lineTo(1.5 * s, 1.5 * s);
        side.closeSubpath();
        fill_outlined(p, side, colours[3].darker(120), 1.6);
        const int shift = static_cast<int>(std::floor(twist * 4)) % 6;
        for (int r = 0; r < 3; ++r) {
            const double dx = r == 0 ? std::fmod(twist * 4, 1.0) * 0 : 0;
            for (int col = 0; col < 3; ++col) {
                const int idx = (r * 3 + col + (r == 0 ? shift : 0) + r) % 6;
                QPainterPath cell;
                cell.addRoundedRect(QRectF(-1.5 * s + col * s + dx, -1.5 * s + r * s, s, s), 1.5,
                                    1.5);
                fill_outlined(p, cell, colours[idx], 1.2);
            }
        }
    });
}

void desk(QPainter& p, QPointF top, double w) {
    QPainterPath legs;
    legs.addRect(QRectF(top.x() - w / 2 + 6, top.y() + 6, 6, 330 - top.y() - 6));
    legs.addRect(QRectF(top.x() + w / 2 - 12, top.y() + 6, 6, 330 - top.y() - 6));
    fill_outlined(p, legs, QColor(150, 100, 70), 1.8);
    QPainterPath board;
    board.addRoundedRect(QRectF(top.x() - w / 2, top.y(), w, 9), 3, 3);
    fill_outlined(
        p, board,
        vertical_gradient(top.y(), top.y() + 9, QColor(214, 160, 110), QColor(170, 118, 80)), 2);
}

void toy_car(QPainter& p, QPointF c, double wheel_turn) {
    at(p, c, 0, 1, [&] {
        QPainterPath body;
        body.moveTo(-22, 0);
        body.lineTo(-22, -9);
        body.quadTo(-16, -11, -10, -11);
        body.lineTo(-6, -19);
        body.lineTo(8, -19);
        body.lineTo(14, -11);
        body.quadTo(22, -10, 23, -4);
        body.lineTo(23, 0);
        body.closeSubpath();
        fill_outlined(p, body,
                      vertical_gradient(-19, 0, QColor(255, 110, 110), QColor(210, 50, 60)), 1.8);
        QPainterPath win;
        win.moveTo(-4, -17);
        win.lineTo(1, -17);
        win.lineTo(1, -11);
        win.lineTo(-8, -11);
        win.closeSubpath();
        win.moveTo(3, -17);
        win.lineTo(7, -17);
        win.lineTo(11, -11);
        win.lineTo(3, -11);
        win.closeSubpath();
        fill_outlined(p, win, QColor(190, 230, 255), 1.2);
        for (double x : {-13.0, 14.0}) {
            fill_outlined(p, circle_path(QPointF(x, 1), 5.5), QColor(50, 50, 70), 1.6);
            p.setPen(QPen(QColor(220, 220, 230), 1.6));
            const double a = wheel_turn * 2 * M_PI;
            p.drawLine(QPointF(x, 1), QPointF(x + 3.5 * std::cos(a), 1 + 3.5 * std::sin(a)));
        }
    });
}

void water_gun(QPainter& p, QPointF grip, double angle) {
    at(p, grip, angle, 1, [&] {
        QPainterPath gun;
        gun.addRoundedRect(QRectF(-8, -10, 34, 11), 5, 5);
        gun.addRoundedRect(QRectF(-6, -2, 9, 14), 3, 3);
        gun.addRoundedRect(QRectF(24, -7.5, 10, 5), 2, 2);
        gun = gun.simplified();
        fill_outlined(p, gun,
                      vertical_gradient(-10, 12, QColor(255, 190, 70), QColor(240, 120, 40)), 1.8);
        fill_outlined(p, circle_path(QPointF(8, -14), 6), QColor(120, 200, 255), 1.6);
    });
}

void violin(QPainter& p, QPointF c, double angle) {
    at(p, c, angle, 1, [&] {
        QPainterPath body;
        body.addEllipse(QPointF(0, 8), 13, 11);
        body.addEllipse(QPointF(0, -8), 10, 9);
        body.addRect(QRectF(-8, -4, 16, 8));
        body = body.simplified();
        fill_outlined(
            p, body, radial_gradient(QPointF(-3, 0), 20, QColor(214, 130, 60), QColor(150, 70, 30)),
            1.8);
        QPainterPath neck;
        neck.addRoundedRect(QRectF(-2.5, -40, 5, 30), 2, 2);
        fill_outlined(p, neck, QColor(60, 40, 40), 1.4);
        fill_outlined(p, circle_path(QPointF(0, -42), 3.5), QColor(120, 60, 30), 1.4);
        p.setPen(QPen(QColor(40, 30, 30), 1.4));
        p.drawLine(QPointF(-4, 2), QPointF(-5, 8));
        p.drawLine(QPointF(4, 2), QPointF(5, 8));
        p.setPen(QPen(QColor(250, 240, 220, 200), 0.8));
        for (double x : {-1.5, 0.0, 1.5}) {
            p.drawLine(QPointF(x, -38), QPointF(x * 1.5, 14));
        }
    });
}

void violin_bow(QPainter& p, QPointF grip, double angle) {
    at(p, grip, angle, 1, [&] {
        QPainterPath stick;
        stick.moveTo(-6, 0);
        stick.lineTo(58, 0);
        outlined_stroke(p, stick, 2.2, QColor(120, 70, 40), 1.2);
        p.setPen(QPen(QColor(250, 245, 230), 1.2));
        p.drawLine(QPointF(-2, 4), QPointF(56, 2.5));
    });
}

void hand_mirror(QPainter& p, QPointF grip, double angle, double shine) {
    at(p, grip, angle, 1, [&] {
        QPainterPath handle;
        handle.addRoundedRect(QRectF(-3, -4, 6, 18), 3, 3);
        fill_outlined(p, handle, QColor(255, 190, 210), 1.6);
        fill_outlined(p, ellipse_path(QPointF(0, -20), 15, 18), QColor(255, 170, 200), 1.8);
        QLinearGradient g(-10, -34, 10, -6);
        g.setColorAt(0, QColor(220, 245, 255));
        g.setColorAt(0.5 + 0.3 * std::sin(shine * 6.28), QColor(255, 255, 255));
        g.setColorAt(1, QColor(170, 210, 240));
        fill_outlined(p, ellipse_path(QPointF(0, -20), 11, 14), g, 1.2);
    });
}

void glow_stick(QPainter& p, QPointF grip, double angle, const QColor& colour) {
    at(p, grip, angle, 1, [&] {
        QPainterPath glow;
        glow.addRoundedRect(QRectF(-7, -38, 14, 36), 7, 7);
        p.setPen(Qt::NoPen);
        p.setBrush(with_alpha(colour, 0.3));
        p.drawPath(glow);
        QPainterPath stick;
        stick.addRoundedRect(QRectF(-3.5, -34, 7, 30), 3.5, 3.5);
        fill_outlined(p, stick, colour.lighter(130), 1.4);
        fill_outlined(p, rounded_rect_path(QRectF(-4, -6, 8, 10), 2), QColor(60, 60, 80), 1.4);
    });
}

void game_controller(QPainter& p, QPointF c, double angle, double shake) {
    at(p, c + QPointF(shake * 2, 0), angle, 1, [&] {
        QPainterPath pad;
        pad.addRoundedRect(QRectF(-20, -8, 40, 16), 8, 8);
        pad.addEllipse(QPointF(-15, 6), 8, 8);
        pad.addEllipse(QPointF(15, 6), 8, 8);
        pad = pad.simplified();
        fill_outlined(p, pad,
                      vertical_gradient(-8, 14, QColor(250, 250, 255), QColor(190, 200, 220)), 1.8);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(70, 70, 90));
        p.drawRect(QRectF(-17, -2, 8, 2.6));
        p.drawRect(QRectF(-14.3, -4.7, 2.6, 8));
        p.setBrush(QColor(240, 80, 90));
        p.drawEllipse(QPointF(12, -2), 2.4, 2.4);
        p.setBrush(QColor(80, 160, 240));
        p.drawEllipse(QPointF(16, 1), 2.4, 2.4);
    });
}

void balloon(QPainter& p, QPointF c, double r, QPointF string_end, const QColor& colour) {
    if (r <= 0.5) {
        return;
    }
    QPainterPath str;
    str.moveTo(c + QPointF(0, r * 1.15));
    str.cubicTo(c + QPointF(8, r * 1.15 + 20), string_end + QPointF(-8, -20), string_end);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(palette::OUTLINE, 1.3));
    p.drawPath(str);
    QPainterPath b;
    b.addEllipse(c, r, r * 1.12);
    QPainterPath knot;
    knot.moveTo(c + QPointF(0, r * 1.08));
    knot.lineTo(c + QPointF(-3, r * 1.12 + 5));
    knot.lineTo(c + QPointF(3, r * 1.12 + 5));
    knot.closeSubpath();
    fill_outlined(
        p, b.united(knot),
        radial_gradient(c + QPointF(-r * 0.3, -r * 0.4), r * 1.4, colour.lighter(140), colour),
        1.8);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 170));
    p.drawEllipse(c + QPointF(-r * 0.38, -r * 0.45), r * 0.18, r * 0.28);
}

void notebook(QPainter& p, QPointF c, double angle, double written) {
    at(p, c, angle, 1, [&] {
        fill_outlined(p, rounded_rect_path(QRectF(-16, -20, 32, 40), 3), QColor(120, 190, 250),
                      1.8);
        fill_outlined(p, rounded_rect_path(QRectF(-13, -18, 27, 36), 2), QColor(255, 253, 245),
                      1.2);
        p.setPen(QPen(QColor(180, 200, 230), 1));
        for (int i = 0; i < 6; ++i) {
            p.drawLine(QPointF(-10, -12 + i * 5.5), QPointF(11, -12 + i * 5.5));
        }
        // Handwriting: wavy strokes appearing line by line.
        const double total = written * 6;
        p.setPen(QPen(QColor(50, 60, 120), 1.3, Qt::SolidLine, Qt::RoundCap));
        for (int i = 0; i < 6 && total > i; ++i) {
            const double len = std::min(1.0, total - i) * 19;
            QPainterPath line;
            const double y = -13.5 + i * 5.5;
            line.moveTo(-9, y);
            for (double x = 0; x <= len; x += 1.5) {
                line.lineTo(-9 + x, y + 1.3 * std::sin(x * 1.3 + i));
            }
            p.drawPath(line);
        }
    });
}

void pen(QPainter& p, QPointF tip, double angle) {
    at(p, tip, angle, 1, [&] {
        QPainterPath body;
        body.moveTo(0, 0);
        body.lineTo(3, -5);
        body.lineTo(3, -26);
        body.lineTo(-3, -26);
        body.lineTo(-3, -5);
        body.closeSubpath();
        fill_outlined(p, body, QColor(255, 140, 180), 1.4);
        fill_outlined(p, circle_path(QPointF(0, -27), 4), QColor(120, 200, 255), 1.3);
    });
}

void laptop(QPainter& p, QPointF base, double lines, double glow) {
    at(p, base, 0, 1, [&] {
        // The screen faces her: we see the lid's back with its sticker and
        // the glow spilling over its top edge.
        QRadialGradient g(QPointF(0, -30), 46);
        g.setColorAt(0, QColor(140, 220, 255, static_cast<int>(120 * glow)));
        g.setColorAt(1, QColor(140, 220, 255, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(QPointF(0, -30), 46, 18);
        QPainterPath lid;
        lid.moveTo(-26, 0);
        lid.lineTo(-23, -30);
        lid.lineTo(23, -30);
        lid.lineTo(26, 0);
        lid.closeSubpath();
        fill_outlined(p, lid,
                      vertical_gradient(-30, 0, QColor(206, 214, 230), QColor(156, 166, 190)), 1.8);
        QPainterPath whale;
        whale.addEllipse(QPointF(1, -15), 8, 5.5);
        whale.moveTo(-6, -15);
        whale.lineTo(-12, -20);
        whale.lineTo(-12, -10);
        whale.closeSubpath();
        fill_outlined(p, whale.simplified(), QColor(100, 170, 240), 1.2);
        fill_outlined(p, rounded_rect_path(QRectF(-32, -2, 64, 6), 3), QColor(170, 178, 198), 1.8);
        // Lines of code drifting up beside her.
        static const QColor code[] = {QColor(255, 140, 180), QColor(130, 220, 140),
                                      QColor(120, 190, 255), QColor(255, 210, 100)};
        for (int i = 0; i < 4; ++i) {
            const double ph = std::fmod(lines + i * 0.25, 1.0);
            const double alpha = bump(ph, 0, 1) * glow;
            const double x = 40 + 14 * (i % 2);
            const double y = -20 - 70 * ph;
            const double w = 12 + 8 * ((i * 7) % 3);
            p.setBrush(with_alpha(code[i], alpha));
            p.drawRoundedRect(QRectF(x, y, w, 4), 2, 2);
            p.setBrush(with_alpha(code[(i + 1) % 4], alpha));
            p.drawRoundedRect(QRectF(x + w + 3, y, 7, 4), 2, 2);
        }
        // "</>" floating on the left.
        p.setPen(QPen(with_alpha(QColor(90, 170, 255), glow), 2.4, Qt::SolidLine, Qt::RoundCap,
                      Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        QPainterPath br;
        const QPointF o(-70, -70 - 6 * std::sin(lines * 2 * M_PI));
        br.moveTo(o + QPointF(-6, -8));
        br.lineTo(o + QPointF(-14, 0));
        br.lineTo(o + QPointF(-6, 8));
        br.moveTo(o + QPointF(6, -8));
        br.lineTo(o + QPointF(14, 0));
        br.lineTo(o + QPointF(6, 8));
        br.moveTo(o + QPointF(3, -10));
        br.lineTo(o + QPointF(-3, 10));
        p.drawPath(br);
    });
}

void kite(QPainter& p, QPointF c, double angle) {
    at(p, c, angle, 1, [&] {
        QPainterPath k;
        k.moveTo(0, -28);
        k.lineTo(20, -4);
        k.lineTo(0, 30);
        k.lineTo(-20, -4);
        k.closeSubpath();
        QLinearGradient g(-20, -28, 20, 30);
        g.setColorAt(0, QColor(110, 190, 255));
        g.setColorAt(1, QColor(40, 100, 200));
        fill_outlined(p, k, g, 2);
        p.setPen(QPen(QColor(255, 255, 255, 200), 1.4));
        p.drawLine(QPointF(0, -28), QPointF(0, 30));
        p.drawLine(QPointF(-20, -4), QPointF(20, -4));
        // A small whale face on the kite.
        p.setPen(Qt::NoPen);
        p.setBrush(palette::PUPIL);
        p.drawEllipse(QPointF(-6, -2), 2, 2.4);
        p.drawEllipse(QPointF(6, -2), 2, 2.4);
        p.setBrush(with_alpha(palette::BLUSH, 0.8));
        p.drawEllipse(QPointF(-10, 4), 3, 2);
        p.drawEllipse(QPointF(10, 4), 3, 2);
        // Ribbon tail with bows.
        QPainterPath tail;
        tail.moveTo(0, 30);
        tail.cubicTo(-10, 44, 10, 56, -4, 72);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(palette::OUTLINE, 1.4));
        p.drawPath(tail);
        for (double t : {0.35, 0.7}) {
            const QPointF b = tail.pointAtPercent(t);
            QPainterPath bow;
            bow.moveTo(b);
            bow.lineTo(b + QPointF(-6, -4));
            bow.lineTo(b + QPointF(-6, 4));
            bow.closeSubpath();
            bow.moveTo(b);
            bow.lineTo(b + QPointF(6, -4));
            bow.lineTo(b + QPointF(6, 4));
            bow.closeSubpath();
            fill_outlined(p, bow, QColor(255, 140, 170), 1.2);
        }
    });
}

void round_fan(QPainter& p, QPointF grip, double angle) {
    at(p, grip, angle, 1, [&] {
        QPainterPath handle;
        handle.addRoundedRect(QRectF(-2.5, -14, 5, 20), 2, 2);
        fill_outlined(p, handle, QColor(170, 120, 80), 1.4);
        fill_outlined(
            p, circle_path(QPointF(0, -30), 18),
            radial_gradient(QPointF(0, -30), 18, QColor(255, 255, 255), QColor(190, 230, 255)),
            1.8);
        p.setPen(QPen(QColor(140, 190, 230), 1));
        for (int i = 0; i < 8; ++i) {
            const double a = i * M_PI / 4;
            p.drawLine(QPointF(0, -30), QPointF(16 * std::cos(a), -30 + 16 * std::sin(a)));
        }
        // A small whale print.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(90, 160, 240));
        p.drawEllipse(QPointF(2, -28), 8, 5);
        p.drawEllipse(QPointF(-8, -31), 3, 2);
    });
}

void thought_bubble(QPainter& p, QPointF c, double r, QPointF from, double alpha) {
    if (alpha <= 0) {
        return;
    }
    p.save();
    p.setOpacity(p.opacity() * alpha);
    for (int i = 0; i < 2; ++i) {
        const QPointF d = from + (c - from) * (0.25 + 0.25 * i);
        fill_outlined(p, circle_path(d, 3 + 2 * i), QColor(255, 255, 255), 1.4);
    }
    QPainterPath cloud;
    for (int i = 0; i < 7; ++i) {
        const double a = i * 2 * M_PI / 7;
        cloud.addEllipse(c + QPointF(std::cos(a) * r * 0.75, std::sin(a) * r * 0.5), r * 0.42,
                         r * 0.38);
    }
    cloud.addEllipse(c, r * 0.8, r * 0.55);
    fill_outlined(p, cloud.simplified(), QColor(255, 255, 255), 1.8);
    p.restore();
}

void crystal_orb(QPainter& p, QPointF c, double r) {
    QPainterPath star;
    for (int i = 0; i < 10; ++i) {
        const double a = -M_PI / 2 + i * M_PI / 5;
        const double rr = i % 2 ? r * 0.45 : r;
        const QPointF q = c + QPointF(std::cos(a) * rr, std::sin(a) * rr);
        if (i == 0) {
            star.moveTo(q);
        } else {
            star.lineTo(q);
        }
    }
    star.closeSubpath();
    fill_outlined(p, star, radial_gradient(c, r, QColor(255, 250, 200), QColor(255, 200, 60)), 2);
    p.setPen(Qt::NoPen);
    p.setBrush(palette::PUPIL);
    p.drawEllipse(c + QPointF(-3.5, -1), 1.6, 2);
    p.drawEllipse(c + QPointF(3.5, -1), 1.6, 2);
}

void shards(QPainter& p, QPointF c, double spread, double alpha) {
    if (alpha <= 0) {
        return;
    }
    for (int i = 0; i < 8; ++i) {
        const double a = i * M_PI / 4 + 0.3;
        const QPointF q = c +
                          QPointF(std::cos(a), std::sin(a) * 0.8) * spread * (0.7 + 0.3 * (i % 3)) +
                          QPointF(0, spread * spread * 0.004);
        QPainterPath tri;
        tri.moveTo(q + QPointF(0, -5));
        tri.lineTo(q + QPointF(4, 3));
        tri.lineTo(q + QPointF(-4, 2));
        tri.closeSubpath();
        p.save();
        p.setOpacity(p.opacity() * alpha);
        fill_outlined(p, tri, i % 2 ? QColor(255, 220, 90) : QColor(255, 250, 200), 1.2);
        p.restore();
        draw_sparkle(p, c + QPointF(std::cos(a + 0.4), std::sin(a + 0.4)) * spread * 0.6, 5,
                     QColor(255, 230, 120), alpha);
    }
}

void pillow(QPainter& p, QPointF c, double w) {
    QPainterPath pl;
    pl.addRoundedRect(QRectF(c.x() - w / 2, c.y() - 11, w, 22), 10, 10);
    fill_outlined(
        p, pl,
        vertical_gradient(c.y() - 11, c.y() + 11, QColor(255, 255, 255), QColor(200, 220, 250)),
        1.8);
}

}  // namespace chargen::props
