// Face of the rig: eyes, blush, mouth and brows, in head space.
#include <cmath>

#include "paint.h"
#include "rig.h"

namespace chargen {

namespace {

constexpr double EYE_Y = 9;
constexpr double EYE_RX = 10.5;
constexpr double EYE_RY = 13.5;
constexpr double MOUTH_Y = 31;

double face_shift(const Pose& pose) {
    return 6 + 12 * pose.face_turn;
}

QPen line_pen(double w) {
    return QPen(palette::OUTLINE, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void draw_arc_eye(QPainter& p, QPointF c, double rx, bool up) {
    // Closed eye: ^ (happy) or a downward curve (sleeping).
    QPainterPath path;
    if (up) {
        path.moveTo(c + QPointF(-rx, 3));
        path.quadTo(c + QPointF(0, -11), c + QPointF(rx, 3));
    } else {
        path.moveTo(c + QPointF(-rx, 0));
        path.quadTo(c + QPointF(0, 8), c + QPointF(rx, 0));
        path.moveTo(c + QPointF(rx, 0));
        path.lineTo(c + QPointF(rx + 3, -2));
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(line_pen(3.2));
    p.drawPath(path);
}

void draw_open_eye(QPainter& p, const Pose& pose, QPointF c, double rx, double ry,
                   bool outer_right) {
    const double open = std::clamp(pose.eye_open, 0.0, 1.0);
    if (open < 0.18) {
        draw_arc_eye(p, c, rx, false);
        return;
    }
    const bool wide = pose.eyes == Eyes::Wide;
    const double ery = ry * (0.25 + 0.75 * open);
    const QPointF look(pose.look_x * rx * 0.3, pose.look_y * ry * 0.25);
    p.save();
    QPainterPath eye = ellipse_path(c, rx, ery);
    p.setClipPath(eye);
    if (wide) {
        // Startled: white eye with a small pupil.
        p.fillPath(eye, palette::WHITE);
        p.setPen(Qt::NoPen);
        p.setBrush(palette::IRIS_TOP);
        p.drawEllipse(c + look * 1.5, rx * 0.42, ry * 0.42);
        p.setBrush(palette::PUPIL);
        p.drawEllipse(c + look * 1.5, rx * 0.22, ry * 0.24);
        p.setBrush(palette::WHITE);
        p.drawEllipse(c + look * 1.5 + QPointF(-2, -3), 1.8, 1.8);
    } else {
        QLinearGradient iris(0, c.y() - ery, 0, c.y() + ery);
        iris.setColorAt(0, palette::IRIS_TOP);
        iris.setColorAt(0.55, QColor(44, 110, 200));
        iris.setColorAt(1, palette::IRIS_BOTTOM);
        p.fillPath(eye, iris);
        p.setPen(Qt::NoPen);
        p.setBrush(palette::PUPIL);
        const double focus = pose.eyes == Eyes::Focused ? 0.75 : 1.0;
        p.drawEllipse(c + look + QPointF(0, -1), rx * 0.5 * focus, ry * 0.55 * focus);
        // Lower glow and highlights.
        p.setBrush(QColor(160, 230, 255, 150));
        p.drawEllipse(c + QPointF(0, ery * 0.65), rx * 0.6, ery * 0.3);
        p.setBrush(palette::WHITE);
        if (pose.eyes == Eyes::Sparkle) {
            draw_sparkle(p, c + QPointF(-3, -4), 6.5, palette::WHITE);
            draw_sparkle(p, c + QPointF(4, 5), 3.5, palette::WHITE);
        } else {
            p.drawEllipse(c + look * 0.4 + QPointF(-3.5, -ery * 0.38), 3.8, 4.2);
            p.drawEllipse(c + look * 0.4 + QPointF(3.8, ery * 0.3), 1.8, 1.8);
        }
        if (pose.eyes == Eyes::Teary) {
            p.setBrush(QColor(200, 240, 255, 200));
            p.drawEllipse(c + QPointF(0, ery * 0.75), rx * 0.9, ery * 0.3);
        }
    }
    p.restore();
    // Upper lash line with a flick at the outer corner; angry eyes get a
    // slanted lid.
    QPainterPath lash;
    const double side = outer_right ? 1 : -1;
    lash.moveTo(c + QPointF(-rx - 1, -ery * 0.35));
    lash.quadTo(c + QPointF(0, -ery * 1.25), c + QPointF(rx + 1, -ery * 0.35));
    p.setBrush(Qt::NoBrush);
    p.setPen(line_pen(3.4));
    p.drawPath(lash);
    QPainterPath flick;
    flick.moveTo(c + QPointF(side * (rx - 1), -ery * 0.55));
    flick.lineTo(c + QPointF(side * (rx + 5), -ery * 0.85));
    p.setPen(line_pen(2.4));
    p.drawPath(flick);
    if (pose.eyes == Eyes::Angry || pose.eyes == Eyes::Focused) {
        const double inner = outer_right ? -1 : 1;
        QPainterPath lid;
        const double drop = pose.eyes == Eyes::Angry ? 0.6 : 0.25;
        lid.moveTo(c + QPointF(inner * (rx + 2), -ery * (1.3 - drop * 2)));
        lid.lineTo(c + QPointF(-inner * (rx + 2), -ery * 1.3));
        lid.lineTo(c + QPointF(-inner * (rx + 2), -ery * (1.3 - drop)));
        lid.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(palette::SKIN);
        p.drawPath(lid);
        QPainterPath lidline;
        lidline.moveTo(c + QPointF(inner * (rx + 1), -ery * (1.3 - drop * 2) + 1));
        lidline.lineTo(c + QPointF(-inner * (rx + 1), -ery * (1.3 - drop) + 1));
        p.setPen(line_pen(3));
        p.drawPath(lidline);
    }
}

void draw_dizzy_eye(QPainter& p, QPointF c, double r) {
    QPainterPath spiral;
    for (int i = 0; i <= 40; ++i) {
        const double a = i * 0.45;
        const double rr = r * i / 40.0;
        const QPointF q = c + QPointF(std::cos(a) * rr, std::sin(a) * rr);
        if (i == 0) {
            spiral.moveTo(q);
        } else {
            spiral.lineTo(q);
        }
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(line_pen(2.2));
    p.drawPath(spiral);
}

void draw_eye(QPainter& p, const Pose& pose, QPointF c, double rx, bool right_eye) {
    switch (pose.eyes) {
        case Eyes::Happy:
            draw_arc_eye(p, c, rx, true);
            break;
        case Eyes::Closed:
            draw_arc_eye(p, c, rx, false);
            break;
        case Eyes::Dizzy:
            draw_dizzy_eye(p, c, rx);
            break;
        case Eyes::Wink:
            if (right_eye) {
                draw_arc_eye(p, c, rx, true);
            } else {
                draw_open_eye(p, pose, c, rx, EYE_RY, right_eye);
            }
            break;
        default:
            draw_open_eye(p, pose, c, rx, EYE_RY, right_eye);
    }
}

void draw_mouth(QPainter& p, const Pose& pose, QPointF c) {
    const double o = std::clamp(pose.mouth_open, 0.0, 1.0);
    QPainterPath m;
    switch (pose.mouth) {
        case Mouth::Smile:
            m.moveTo(c + QPointF(-5, -1));
            m.quadTo(c + QPointF(0, 3 + 2 * o), c + QPointF(5, -1));
            p.setBrush(Qt::NoBrush);
            p.setPen(line_pen(2.2));
            p.drawPath(m);
            return;
        case Mouth::Cat:
            m.moveTo(c + QPointF(-7, -2));
            m.quadTo(c + QPointF(-3.5, 3), c + QPointF(0, -1));
            m.quadTo(c + QPointF(3.5, 3), c + QPointF(7, -2));
            p.setBrush(Qt::NoBrush);
            p.setPen(line_pen(2.2));
            p.drawPath(m);
            return;
        case Mouth::Flat:
            p.setPen(line_pen(2.2));
            p.drawLine(c + QPointF(-4, 0), c + QPointF(4, 0));
            return;
        case Mouth::Frown:
            m.moveTo(c + QPointF(-5, 2));
            m.quadTo(c + QPointF(0, -3), c + QPointF(5, 2));
            p.setBrush(Qt::NoBrush);
            p.setPen(line_pen(2.2));
            p.drawPath(m);
            return;
        case Mouth::Wavy:
            m.moveTo(c + QPointF(-8, 0));
            for (int i = 1; i <= 4; ++i) {
                m.lineTo(c + QPointF(-8 + i * 4, (i % 2) ? -2.5 : 1.5));
            }
            p.setBrush(Qt::NoBrush);
            p.setPen(line_pen(2));
            p.drawPath(m);
            return;
        case Mouth::Pout:
            m.moveTo(c + QPointF(-3, -3));
            m.quadTo(c + QPointF(3, -2), c + QPointF(0, 0));
            m.quadTo(c + QPointF(3, 2), c + QPointF(-3, 3));
            p.setBrush(Qt::NoBrush);
            p.setPen(line_pen(2));
            p.drawPath(m);
            return;
        case Mouth::Chew: {
            // Munching: a little wobbling line.
            const double w = 4 + 2 * o;
            m.moveTo(c + QPointF(-w, 0));
            m.quadTo(c + QPointF(0, -2 + 4 * o), c + QPointF(w, 0));
            p.setBrush(Qt::NoBrush);
            p.setPen(line_pen(2.2));
            p.drawPath(m);
            return;
        }
        case Mouth::SmallO: {
            QPainterPath e = ellipse_path(c, 3 + o * 1.5, 3.5 + o * 2);
            fill_outlined(p, e, palette::MOUTH, 1.8);
            return;
        }
        case Mouth::Open:
        case Mouth::Grin:
        case Mouth::Yawn: {
            const double w =
                pose.mouth == Mouth::Grin ? 9 : (pose.mouth == Mouth::Yawn ? 7 + 2 * o : 6);
            const double h = pose.mouth == Mouth::Yawn ? 4 + 12 * o : 3 + 8 * o;
            m.moveTo(c + QPointF(-w, -1));
            m.quadTo(c + QPointF(0, pose.mouth == Mouth::Yawn ? -h * 0.6 : 1), c + QPointF(w, -1));
            m.cubicTo(c + QPointF(w, h), c + QPointF(-w, h), c + QPointF(-w, -1));
            m.closeSubpath();
            fill_outlined(p, m, palette::MOUTH, 2);
            p.save();
            p.setClipPath(m);
            p.setPen(Qt::NoPen);
            p.setBrush(palette::TONGUE);
            p.drawEllipse(c + QPointF(0, h * 0.85), w * 0.7, h * 0.45);
            if (pose.mouth == Mouth::Grin) {
                p.setBrush(palette::WHITE);
                p.drawRect(QRectF(c.x() - w, c.y() - 3, 2 * w, 3.5));
            }
            p.restore();
            return;
        }
    }
}

}  // namespace

void draw_face(QPainter& p, const Pose& pose) {
    draw_face_skin(p, pose);
    const double fx = face_shift(pose);
    const double turn = std::clamp(pose.face_turn, -1.0, 1.0);
    // Eyes: the far eye narrows as the face turns.
    const double rx_left = EYE_RX * (1 - 0.3 * std::max(0.0, turn));
    const double rx_right = EYE_RX * (1 - 0.3 * std::max(0.0, -turn));
    const QPointF left_eye(fx - 21 - 3 * turn, EYE_Y);
    const QPointF right_eye(fx + 21 - 3 * turn, EYE_Y);
    // Blush.
    if (pose.blush > 0.01) {
        for (const QPointF& c : {left_eye + QPointF(-6, 18), right_eye + QPointF(6, 18)}) {
            QRadialGradient g(c, 11);
            g.setColorAt(0, with_alpha(palette::BLUSH, std::min(1.0, pose.blush)));
            g.setColorAt(1, with_alpha(palette::BLUSH, 0));
            p.setPen(Qt::NoPen);
            p.setBrush(g);
            p.drawEllipse(c, 13, 8);
            if (pose.blush > 0.7) {
                p.setPen(QPen(with_alpha(QColor(230, 90, 120), pose.blush - 0.6), 1.4,
                              Qt::SolidLine, Qt::RoundCap));
                for (int i = -1; i <= 1; ++i) {
                    p.drawLine(c + QPointF(i * 4 + 2, -3), c + QPointF(i * 4 - 1, 3));
                }
            }
        }
    }
    draw_eye(p, pose, left_eye, rx_left, false);
    draw_eye(p, pose, right_eye, rx_right, true);
    // A tiny nose hint.
    p.setPen(
        QPen(with_alpha(palette::SKIN_SHADE.darker(130), 0.8), 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawPoint(QPointF(fx + 3 + 2 * turn, EYE_Y + 13));
    draw_mouth(p, pose, QPointF(fx + 2 + 3 * turn, MOUTH_Y));
}

void draw_brows(QPainter& p, const Pose& pose) {
    const double fx = face_shift(pose);
    const double b = std::clamp(pose.brow, -1.0, 1.0);
    if (std::abs(b) < 0.05) {
        return;
    }
    p.setPen(QPen(with_alpha(palette::HAIR_DARK, 0.9), 2.6, Qt::SolidLine, Qt::RoundCap));
    for (int side = -1; side <= 1; side += 2) {
        const QPointF c(fx + side * 21, EYE_Y - 20);
        // Angry: inner ends down; worried: inner ends up.
        const double inner = -side;
        p.drawLine(c + QPointF(inner * 7, 5 * b), c + QPointF(-inner * 7, -3 * b));
    }
}

}  // namespace chargen
