// Body parts of the rig, drawn in body space.
#include <cmath>

#include "paint.h"
#include "rig.h"

namespace chargen {

namespace {

QColor dress_colour(const Pose& pose) {
    return hue_shifted(palette::DRESS, pose.outfit_hue);
}
QColor dress_dark(const Pose& pose) {
    return hue_shifted(palette::DRESS_DARK, pose.outfit_hue);
}

QPointF rotate_about(QPointF p, QPointF pivot, double deg) {
    const double a = deg * M_PI / 180.0;
    const QPointF d = p - pivot;
    return pivot + QPointF(d.x() * std::cos(a) - d.y() * std::sin(a),
                           d.x() * std::sin(a) + d.y() * std::cos(a));
}

QPointF cubic_point(QPointF a, QPointF b, QPointF c, QPointF d, double t) {
    const double u = 1 - t;
    return a * (u * u * u) + b * (3 * u * u * t) + c * (3 * u * t * t) + d * (t * t * t);
}

}  // namespace

void draw_tail(QPainter& p, const Pose& pose) {
    // A whale's tail growing from behind the hip: a tapering body curving up
    // and back, ending in a two-lobed fluke.
    const QPointF base(-10, -44);
    const double swing = pose.tail;  // the tail sits on the left: clockwise raises it
    const double curl = pose.tail_curl;
    QPointF c0 = base;
    QPointF c1 = rotate_about(QPointF(-40, -36), base, swing);
    QPointF c2 = rotate_about(QPointF(-62, -50 - curl * 10), base, swing + curl * 12);
    QPointF c3 = rotate_about(QPointF(-68, -76 - curl * 6), base, swing + curl * 22);
    constexpr int N = 24;
    QPolygonF upper, lower;
    QPointF tip_dir;
    for (int i = 0; i <= N; ++i) {
        const double t = static_cast<double>(i) / N;
        const QPointF pt = cubic_point(c0, c1, c2, c3, t);
        const QPointF nx = cubic_point(c0, c1, c2, c3, std::min(1.0, t + 0.01));
        const QPointF pv = cubic_point(c0, c1, c2, c3, std::max(0.0, t - 0.01));
        QPointF d = nx - pv;
        const double len = std::hypot(d.x(), d.y());
        d /= (len > 0 ? len : 1);
        tip_dir = d;
        const QPointF n(-d.y(), d.x());
        const double w = 11.5 * (1 - t) + 3.5 * t;
        upper << pt + n * w;
        lower.prepend(pt - n * w);
    }
    QPainterPath body;
    body.addPolygon(upper + lower);
    body.closeSubpath();
    // Fluke: two lobes spreading sideways from the tip.
    const QPointF n(-tip_dir.y(), tip_dir.x());
    QPainterPath fluke;
    fluke.moveTo(c3 - tip_dir * 3);
    fluke.cubicTo(c3 + n * 10 + tip_dir * 2, c3 + n * 22 + tip_dir * 10, c3 + n * 26 + tip_dir * 4);
    fluke.cubicTo(c3 + n * 18 + tip_dir * 6, c3 + n * 8 + tip_dir * 8, c3 + tip_dir * 5);
    fluke.cubicTo(c3 - n * 8 + tip_dir * 8, c3 - n * 18 + tip_dir * 6, c3 - n * 26 + tip_dir * 4);
    fluke.cubicTo(c3 - n * 22 + tip_dir * 10, c3 - n * 10 + tip_dir * 2, c3 - tip_dir * 3);
    fluke.closeSubpath();
    QPainterPath whole = body.united(fluke);
    const QColor tail = hue_shifted(palette::TAIL, pose.outfit_hue);
    QLinearGradient g(c0, c3);
    g.setColorAt(0, tail.darker(115));
    g.setColorAt(1, tail.lighter(115));
    fill_outlined(p, whole, g, 2.2);
    // Pale belly stripe along the underside.
    QPainterPath belly;
    for (int i = 2; i <= N - 2; ++i) {
        const QPointF pt = lower[N - i];
        const QPointF mid = (upper[i] + lower[N - i]) / 2;
        const QPointF q = mid + (pt - mid) * 0.45;
        if (i == 2) {
            belly.moveTo(q);
        } else {
            belly.lineTo(q);
        }
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(with_alpha(palette::TAIL_BELLY, 0.85), 4.5, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(belly);
}

void draw_legs(QPainter& p, const Pose& pose) {
    for (int side = 0; side < 2; ++side) {
        const bool left = side == 0;
        const QPointF hip(left ? -8 : 8, HIP_Y);
        const QPointF foot = left ? pose.foot_l : pose.foot_r;
        const QPointF ankle = foot + QPointF(0, -5);
        QPainterPath leg;
        leg.moveTo(hip);
        leg.quadTo((hip + ankle) / 2 + QPointF(left ? -2 : 2, 0), ankle);
        outlined_stroke(p, leg, 9.5, palette::WHITE, 2.0);
        // Mary Jane shoe, toe pointing the way she faces.
        QPainterPath shoe;
        shoe.addRoundedRect(QRectF(foot.x() - 7, foot.y() - 9, 16, 9), 4.5, 4.5);
        fill_outlined(p, shoe, palette::SHOE, 2.0);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 120));
        p.drawEllipse(QPointF(foot.x() + 4, foot.y() - 6), 2.5, 1.4);
    }
}

void draw_dress(QPainter& p, const Pose& pose, bool back_view) {
    const QColor dress = dress_colour(pose);
    const QColor dark = dress_dark(pose);
    const double flare = pose.skirt_flare;
    const double hem_y = -30 + flare * 3;
    const double hem_w = 36 + flare * 12;
    // Petticoat frill peeking below the hem.
    {
        QPainterPath frill;
        frill.moveTo(-hem_w + 2, hem_y - 6);
        const int n = 8;
        for (int i = 0; i <= n; ++i) {
            const double x = -hem_w + 2 + (2 * hem_w - 4) * i / n;
            frill.quadTo(x - (hem_w / n), hem_y + 7, x, hem_y + 1);
        }
        frill.lineTo(hem_w - 2, hem_y - 6);
        frill.closeSubpath();
        fill_outlined(p, frill, palette::WHITE, 1.8);
    }
    QPainterPath skirt;
    skirt.moveTo(-15, WAIST_Y);
    skirt.cubicTo(-22, WAIST_Y + 16, -hem_w + 4, hem_y - 16, -hem_w, hem_y);
    skirt.quadTo(-hem_w * 0.5, hem_y + 5, 0, hem_y + 3);
    skirt.quadTo(hem_w * 0.5, hem_y + 5, hem_w, hem_y);
    skirt.cubicTo(hem_w - 4, hem_y - 16, 22, WAIST_Y + 16, 15, WAIST_Y);
    skirt.closeSubpath();
    QLinearGradient sg(-hem_w, 0, hem_w, 0);
    sg.setColorAt(0, dark);
    sg.setColorAt(0.45, dress);
    sg.setColorAt(1, dress.lighter(112));
    fill_outlined(p, skirt, sg, 2.2);
    // Pleat folds.
    p.setPen(QPen(with_alpha(dark, 0.7), 1.6, Qt::SolidLine, Qt::RoundCap));
    for (double f : {-0.55, 0.05, 0.6}) {
        p.drawLine(QPointF(f * 14, WAIST_Y + 10), QPointF(f * hem_w * 0.95, hem_y - 2));
    }
    // Bodice.
    QPainterPath bodice;
    bodice.moveTo(-14, SHOULDER_Y - 3);
    bodice.quadTo(0, SHOULDER_Y - 7, 14, SHOULDER_Y - 3);
    bodice.quadTo(17, WAIST_Y - 8, 15, WAIST_Y + 2);
    bodice.lineTo(-15, WAIST_Y + 2);
    bodice.quadTo(-17, WAIST_Y - 8, -14, SHOULDER_Y - 3);
    bodice.closeSubpath();
    fill_outlined(p, bodice, vertical_gradient(SHOULDER_Y, WAIST_Y, dress.lighter(108), dark), 2.2);
    if (!back_view) {
        // Apron: bib and skirt part with a frilled edge.
        QPainterPath apron;
        apron.moveTo(-9, SHOULDER_Y + 1);
        apron.lineTo(9, SHOULDER_Y + 1);
        apron.lineTo(10, WAIST_Y);
        apron.cubicTo(18, WAIST_Y + 12, 24, hem_y - 14, 22, hem_y - 6);
        apron.quadTo(0, hem_y - 1, -22, hem_y - 6);
        apron.cubicTo(-24, hem_y - 14, -18, WAIST_Y + 12, -10, WAIST_Y);
        apron.closeSubpath();
        fill_outlined(p, apron,
                      vertical_gradient(SHOULDER_Y, hem_y, palette::WHITE, palette::WHITE_SHADE),
                      2.0);
        // Frill dots along the apron hem.
        p.setPen(QPen(with_alpha(palette::WHITE_SHADE.darker(120), 0.9), 1.3));
        QPainterPath lace;
        for (int i = 0; i < 7; ++i) {
            const double x = -18 + i * 6;
            lace.addEllipse(QPointF(x, hem_y - 8 + std::abs(x) * 0.05), 1.3, 1.3);
        }
        p.setBrush(Qt::NoBrush);
        p.drawPath(lace);
        // Waist band and a little pocket with a whale mark.
        p.setPen(QPen(palette::OUTLINE, 1.6));
        p.setBrush(palette::WHITE_SHADE);
        p.drawRoundedRect(QRectF(-15, WAIST_Y - 3, 30, 6), 3, 3);
        fill_outlined(p, rounded_rect_path(QRectF(2, -60, 13, 10), 3), palette::WHITE, 1.4);
        p.setPen(Qt::NoPen);
        p.setBrush(dress);
        p.drawEllipse(QPointF(8.5, -55), 4, 2.6);
        p.drawEllipse(QPointF(4, -56.5), 1.6, 2);
    } else {
        // Apron bow on her back.
        QPainterPath bow;
        bow.addEllipse(QPointF(-9, WAIST_Y - 1), 9, 6);
        bow.addEllipse(QPointF(9, WAIST_Y - 1), 9, 6);
        fill_outlined(p, bow, palette::WHITE, 1.8);
        QPainterPath tails;
        tails.moveTo(-3, WAIST_Y + 2);
        tails.lineTo(-9, WAIST_Y + 24);
        tails.moveTo(3, WAIST_Y + 2);
        tails.lineTo(9, WAIST_Y + 24);
        outlined_stroke(p, tails, 5, palette::WHITE, 1.6);
        fill_outlined(p, circle_path(QPointF(0, WAIST_Y - 1), 3.5), palette::WHITE_SHADE, 1.6);
    }
    // Round white collar and a blue bow at the throat.
    QPainterPath collar;
    collar.moveTo(-15, SHOULDER_Y - 4);
    collar.quadTo(-12, SHOULDER_Y + 7, 0, SHOULDER_Y + 3);
    collar.quadTo(12, SHOULDER_Y + 7, 15, SHOULDER_Y - 4);
    collar.quadTo(0, SHOULDER_Y - 9, -15, SHOULDER_Y - 4);
    collar.closeSubpath();
    fill_outlined(p, collar, palette::WHITE, 1.8);
    if (!back_view) {
        QPainterPath bow;
        bow.moveTo(0, SHOULDER_Y + 1);
        bow.lineTo(-8, SHOULDER_Y - 3);
        bow.lineTo(-8, SHOULDER_Y + 6);
        bow.closeSubpath();
        bow.moveTo(0, SHOULDER_Y + 1);
        bow.lineTo(8, SHOULDER_Y - 3);
        bow.lineTo(8, SHOULDER_Y + 6);
        bow.closeSubpath();
        fill_outlined(p, bow, QColor(90, 170, 240), 1.6);
        fill_outlined(p, circle_path(QPointF(0, SHOULDER_Y + 1.5), 2.6), QColor(70, 140, 220), 1.4);
    }
}

void draw_arm(QPainter& p, const Pose& pose, bool left) {
    const QPointF shoulder(left ? -14 : 14, SHOULDER_Y + 2);
    const QPointF hand = left ? pose.hand_l : pose.hand_r;
    QPointF d = hand - shoulder;
    const double len = std::hypot(d.x(), d.y());
    const QPointF n = len > 0 ? QPointF(-d.y(), d.x()) / len : QPointF(1, 0);
    // The elbow bows outwards, more when the hand is close to the shoulder.
    const double bow = std::max(0.0, 36 - len) * 0.35 + 2;
    const QPointF outward = (n.x() * (left ? -1 : 1) > 0) ? n : -n;
    const QPointF elbow = shoulder + d * 0.5 + outward * bow;
    QPainterPath arm;
    arm.moveTo(shoulder);
    arm.quadTo(elbow, hand);
    outlined_stroke(p, arm, 7.5, palette::SKIN, 2.0);
    // Puffed sleeve with a white cuff.
    const QColor dress = dress_colour(pose);
    const QPointF sleeve_end = shoulder + (elbow - shoulder) * 0.55;
    QPainterPath sleeve;
    sleeve.addEllipse(shoulder + (sleeve_end - shoulder) * 0.45, 9.5, 9);
    fill_outlined(p, sleeve,
                  radial_gradient(shoulder + QPointF(-2, -3), 12, dress.lighter(125), dress), 2.0);
    QPainterPath cuff;
    cuff.moveTo(sleeve_end - n * 6);
    cuff.lineTo(sleeve_end + n * 6);
    outlined_stroke(p, cuff, 3.5, palette::WHITE, 1.5);
    // Hand: a soft round mitten, with spread fingers when open.
    const double open = left ? pose.hand_open_l : pose.hand_open_r;
    QPainterPath h;
    h.addEllipse(hand, 5.8, 5.8);
    if (open > 0.05) {
        const QPointF dir = len > 0 ? d / len : QPointF(0, 1);
        for (int i = -2; i <= 2; ++i) {
            const double a = i * 0.45;
            const QPointF fd(dir.x() * std::cos(a) - dir.y() * std::sin(a),
                             dir.x() * std::sin(a) + dir.y() * std::cos(a));
            h.addEllipse(hand + fd * (5 + 3 * open), 2.2, 2.2);
        }
        h = h.simplified();
    }
    fill_outlined(p, h, palette::SKIN, 1.8);
}

}  // namespace chargen
