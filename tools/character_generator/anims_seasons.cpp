// Seasonal acts: kite, fan, autumn leaves, the mid-autumn moon, snow.
#include "act_kit.h"

namespace chargen {

namespace {

using namespace act;

// Two bites of the mooncake after gazing at the moon.
double bite_cycle_moon(double u) {
    return std::max(bump(u, 0.36, 0.5), bump(u, 0.6, 0.74));
}

Scene kite(const FrameTime& t) {
    const double u = t.u, w = env(u, 0.1, 0.1);
    const double up = seg(u, 0.06, 0.34) * (1 - seg(u, 0.78, 0.96));
    Pose a = base();
    a.hand_r = QPointF(40, -128 + 6 * wave(u, 3));
    a.hand_l = QPointF(26, -106 + 4 * wave(u, 3, 0.3));
    a.face_turn = 0.5;
    a.look_x = 1;
    a.look_y = -1;
    a.head_tilt = -8;
    a.eyes = Eyes::Sparkle;
    a.mouth = Mouth::Open;
    a.mouth_open = 0.4;
    a.hair_swing = -6 + 3 * wave(u, 4);
    a.skirt_flare = 0.3 + 0.1 * wave(u, 4);
    a.tail = 14 * wave(u, 3);
    a.lean = -3;
    return make(blend(a, w), {}, {}, [u, w, up](QPainter& g, const Skeleton& sk) {
        const QPointF hand = sk.hand_r;
        const QPointF high(CENTRE_X + 190 + 14 * wave(u, 2), 60 + 12 * wave(u, 3, 0.2));
        const QPointF low = hand + QPointF(30, -30);
        const QPointF k = low + (high - low) * up;
        g.save();
        g.setOpacity(w * seg(u, 0.02, 0.1) * (1 - seg(u, 0.9, 0.98)));
        QPainterPath line;
        line.moveTo(hand);
        line.quadTo((hand + k) / 2 + QPointF(10, 30 * up), k + QPointF(0, 26));
        g.setBrush(Qt::NoBrush);
        g.setPen(QPen(palette::OUTLINE, 1.2));
        g.drawPath(line);
        props::kite(g, k, -12 + 10 * wave(u, 3));
        g.restore();
        // Wind.
        g.setPen(QPen(QColor(150, 190, 240, static_cast<int>(160 * up)), 2.2, Qt::SolidLine,
                      Qt::RoundCap));
        for (int i = 0; i < 3; ++i) {
            const double ph = std::fmod(u * 3 + i / 3.0, 1.0);
            const double x = CENTRE_X + 160 - 260 * ph, y = 100 + 40 * i;
            g.drawLine(QPointF(x, y), QPointF(x + 36, y));
        }
    });
}

Scene fanning(const FrameTime& t) {
    const double u = t.u, w = env(u, 0.1, 0.12);
    const double fan = wave(u, 6);
    const double cool = seg(u, 0.2, 0.6);
    Pose a = base();
    a.hand_r = QPointF(50 + 4 * fan, -102);
    a.hand_l = QPointF(-24, -70);
    a.eyes = cool > 0.5 ? Eyes::Happy : Eyes::Closed;
    a.mouth = cool > 0.5 ? Mouth::Cat : Mouth::Wavy;
    a.brow = -0.5 * (1 - cool);
    a.hair_swing = -5 + 4 * fan;
    a.blush = 0.9 - 0.3 * cool;
    a.tail = 8 * wave(u, 3);
    a.head_tilt = -4;
    return make(blend(a, w), {}, {}, [u, w, fan, cool](QPainter& g, const Skeleton& sk) {
        g.save();
        g.setOpacity(w);
        props::round_fan(g, sk.hand_r, 24 + 22 * fan);
        g.restore();
        draw_sweat(g, sk.head_point(QPointF(-58, -10)), 8, w * (1 - cool));
        draw_sweat(g, sk.head_point(QPointF(60, -30)), 6, w * (1 - cool));
        g.setPen(
            QPen(QColor(150, 200, 245, static_cast<int>(200 * w)), 2, Qt::SolidLine, Qt::RoundCap));
        for (int i = 0; i < 3; ++i) {
            const double ph = std::fmod(u * 6 + i / 3.0, 1.0);
            const QPointF a0 = sk.hand_r + QPointF(-10 - 30 * ph, -30 + i * 12);
            g.drawLine(a0, a0 + QPointF(-14, 2));
        }
        (void)cool;
    });
}

Scene leaves(const FrameTime& t) {
    const double u = t.u, w = env(u, 0.06, 0.08);
    const double pile = seg(u, 0.08, 0.6);
    const double burst = seg(u, 0.66, 0.8);
    const double buried = pile * (1 - seg(u, 0.64, 0.7));
    Pose a = base();
    a.eyes = buried > 0.6 ? Eyes::Dizzy : (burst > 0.2 ? Eyes::Happy : Eyes::Open);
    a.mouth = buried > 0.6 ? Mouth::Wavy : (burst > 0.2 ? Mouth::Grin : Mouth::SmallO);
    a.mouth_open = 0.5;
    a.look_y = -0.8 * (1 - buried);
    a.hand_l = mix(a.hand_l, QPointF(-44, -126), burst * (1 - seg(u, 0.86, 0.94)));
    a.hand_r = mix(a.hand_r, QPointF(46, -128), burst * (1 - seg(u, 0.86, 0.94)));
    a.hand_open_l = a.hand_open_r = burst;
    a.y = -16 * bump(u, 0.66, 0.8);
    a.head_tilt = 6 * wave(u, 6) * bump(u, 0.78, 0.94);
    a.tail = 40 * bump(u, 0.66, 0.82);
    static const QColor colours[] = {QColor(240, 140, 50), QColor(230, 80, 50),
                                     QColor(250, 200, 60), QColor(200, 110, 50)};
    return make(blend(a, w), {}, {}, [u, pile, burst, buried](QPainter& g, const Skeleton&) {
        // Leaves falling from above, and the heap that grows at her feet.
        for (int i = 0; i < 16; ++i) {
            const double start = hash01(i) * 0.5;
            const double ph = clamp01((u - start) / 0.3);
            if (ph <= 0 || ph >= 1 || u > 0.66) {
                continue;
            }
            const QPointF c(CENTRE_X - 90 + 180 * hash01(i, 3) + 16 * std::sin(ph * 9 + i),
                            -10 + (FEET_Y - 40) * ph);
            props::leaf(g, c, ph * 400 + i * 30, 1.1, colours[i % 4]);
        }
        const double height = 120 * buried;
        if (height > 1) {
            QPainterPath heap;
            heap.moveTo(CENTRE_X - 80, FEET_Y + 2);
            heap.cubicTo(CENTRE_X - 70, FEET_Y - height, CENTRE_X + 70, FEET_Y - height,
                         CENTRE_X + 80, FEET_Y + 2);
            heap.closeSubpath();
            fill_outlined(g, heap,
                          vertical_gradient(FEET_Y - height, FEET_Y, QColor(240, 160, 70),
                                            QColor(200, 100, 40)),
                          2);
            for (int i = 0; i < 22; ++i) {
                const double x = -64 + 128 * hash01(i, 7);
                const double top = FEET_Y - height * (1 - std::pow(x / 80.0, 2)) * 0.9;
                const double y = top + (FEET_Y - top) * hash01(i, 9) * 0.9;
                props::leaf(g, QPointF(CENTRE_X + x, y), hash01(i, 5) * 360, 1.1, colours[i % 4]);
            }
        }
        // The heap bursts: leaves fly outwards and fall away.
        if (burst > 0 && burst < 1) {
            for (int i = 0; i < 18; ++i) {
                const double ang = -M_PI * (0.05 + 0.9 * hash01(i, 11));
                const double r = 40 + 160 * burst * (0.6 + 0.4 * hash01(i, 13));
                const QPointF c(CENTRE_X + std::cos(ang) * r,
                                FEET_Y - 70 + std::sin(ang) * r * 0.8 + 200 * burst * burst);
                g.save();
                g.setOpacity(1 - burst);
                props::leaf(g, c, burst * 600 + i * 20, 1.2, colours[i % 4]);
                g.restore();
            }
        }
        (void)pile;
    });
}

Scene moon_festival(const FrameTime& t) {
    const double u = t.u, w = env(u, 0.1, 0.1);
    const double moon_up = seg(u, 0.04, 0.3) * (1 - seg(u, 0.86, 0.98));
    const double to_mouth = bite_cycle_moon(u);
    Pose a = base();
    a.face_turn = -0.7 * (1 - to_mouth);
    a.look_x = -1 * (1 - to_mouth);
    a.look_y = -1 * (1 - to_mouth);
    a.head_tilt = -6 * (1 - to_mouth);
    a.eyes = to_mouth > 0.4 ? Eyes::Happy : Eyes::Sparkle;
    a.mouth = to_mouth > 0.7 ? Mouth::Open : (u > 0.5 ? Mouth::Chew : Mouth::Smile);
    a.mouth_open = to_mouth > 0.7 ? 0.7 : chew(u, 8);
    a.cheeks = (u > 0.5 && to_mouth < 0.7) ? 0.4 * (1 - seg(u, 0.86, 0.95)) : 0;
    a.hand_r = mix(QPointF(22, -92), AT_MOUTH_R, to_mouth);
    a.hand_l = QPointF(-8, -74);
    a.blush = 0.8;
    a.tail = 10 * wave(u, 2);
    return make(
        blend(a, w),
        [u, moon_up](QPainter& g, const Skeleton&) {
            g.save();
            g.setOpacity(moon_up);
            props::moon(g, QPointF(CENTRE_X - 170, 90 - 20 * moon_up), 34, 1);
            g.restore();
            for (int i = 0; i < 5; ++i) {
                draw_sparkle(
                    g, QPointF(CENTRE_X - 260 + 90 * hash01(i, 2) * 4, 40 + 90 * hash01(i, 4)), 5,
                    QColor(255, 240, 170), moon_up * (0.5 + 0.5 * wave(u, 3, hash01(i))));
            }
        },
        {},
        [u, w](QPainter& g, const Skeleton& sk) {
            g.save();
            g.setOpacity(w);
            const double bitten = seg(u, 0.42, 0.46) * 0.5 + seg(u, 0.66, 0.7) * 0.5;
            props::mooncake(g, sk.hand_r + QPointF(4, -8), 12, bitten);
            g.restore();
        });
}

Scene snowman(const FrameTime& t) {
    const double u = t.u, w = env(u, 0.08, 0.1);
    const double roll = seg(u, 0.08, 0.34);
    const double head = seg(u, 0.36, 0.5);
    const double face = seg(u, 0.52, 0.64);
    const double melt = seg(u, 0.86, 0.98);
    const double proud = seg(u, 0.66, 0.72) * (1 - seg(u, 0.86, 0.92));
    Pose a = base();
    const double crouch = roll * (1 - seg(u, 0.34, 0.4));
    a.y = 12 * crouch;
    a.squash = 0.1 * crouch;
    a.lean = 10 * crouch + 4 * head;
    a.hand_r = mix(mix(a.hand_r, QPointF(54 + 6 * wave(u, 6), -24), crouch), QPointF(62, -70),
                   bump(u, 0.36, 0.64));
    a.hand_l = mix(mix(a.hand_l, QPointF(30, -30), crouch), QPointF(46, -80), bump(u, 0.36, 0.64));
    a.hand_l = mix(a.hand_l, QPointF(-40, -130), proud);
    a.hand_open_l = proud;
    a.eyes = proud > 0.5 ? Eyes::Sparkle : (melt > 0.3 ? Eyes::Teary : Eyes::Focused);
    a.look_x = 0.9 * (1 - proud);
    a.look_y = 0.5 * (1 - proud);
    a.mouth = proud > 0.5 ? Mouth::Grin : (melt > 0.3 ? Mouth::Wavy : Mouth::Cat);
    a.mouth_open = 0.5;
    a.blush = 0.9;
    a.tail = 10 * wave(u, 3);
    Pose out = blend(a, w);
    plant_feet(out);
    return make(out, {}, {}, [u, w, roll, head, face, melt](QPainter& g, const Skeleton&) {
        props::snowman(g, QPointF(CENTRE_X + 86, FEET_Y + 2), roll + head + face, melt);
        for (int i = 0; i < 14; ++i) {
            const double ph = std::fmod(u * 1.5 + hash01(i), 1.0);
            const QPointF c(CENTRE_X - 200 + 400 * hash01(i, 1) + 10 * std::sin(ph * 6 + i),
                            20 + 300 * ph);
            g.save();
            g.setOpacity(w * bump(ph, 0, 1) * (1 - melt));
            props::snowflake(g, c, 4 + 2 * (i % 3), ph * 180);
            g.restore();
        }
        draw_sparkle(g, QPointF(CENTRE_X + 90, FEET_Y - 40), 12, QColor(200, 230, 255),
                     bump(u, 0.86, 0.98));
    });
}

}  // namespace

void add_acts_seasons(std::vector<AnimationSpec>& out) {
    out.push_back({"放风筝", "random", 96, false, false, kite, {}});
    out.push_back({"摇扇纳凉", "random", 72, false, false, fanning, {}});
    out.push_back({"被落叶淹没", "random", 96, false, false, leaves, {}});
    out.push_back({"中秋赏月吃月饼", "random", 96, false, false, moon_festival, {}});
    out.push_back({"堆雪人", "random", 96, false, false, snowman, {}});
}

}  // namespace chargen
