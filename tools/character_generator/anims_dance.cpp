// Dances, the outfit colour change, the balloon and the animal friends.
#include "act_kit.h"

namespace chargen {

namespace {

using namespace act;

void dance_notes(QPainter& g, const Skeleton& sk, double u, double w, int count) {
    static const QColor colours[] = {QColor(255, 150, 190), QColor(120, 190, 255),
                                     QColor(140, 220, 160), QColor(255, 210, 100)};
    for (int i = 0; i < count; ++i) {
        const double ph = std::fmod(u * 2 + i / static_cast<double>(count), 1.0);
        const double side = i % 2 ? 1 : -1;
        const QPointF c =
            sk.body_point(QPointF(side * (70 + 20 * ph), -120 - 90 * ph + 10 * std::sin(ph * 8)));
        draw_note(g, c, 10, colours[i % 4], w * bump(ph, 0, 1) * 1.3, i % 3 == 0);
    }
}

Scene elegant_dance(const FrameTime& t) {
    const double u = t.u, w = env(u, 0.12, 0.12);
    const double spin = seg(u, 0.42, 0.62);
    Pose a = base();
    const double sway = wave(u, 1.5);
    a.lean = 6 * sway;
    a.x = 6 * sway;
    a.head_tilt = 8 * sway;
    a.hand_r = QPointF(40 + 4 * sway, -150 + 10 * wave(u, 3));
    a.hand_open_r = 1;
    a.hand_l = QPointF(-38, -44);
    a.skirt_flare = 0.6 + 0.6 * bump(spin, 0, 1);
    a.foot_l = QPointF(-12 + 4 * sway, -5 * std::max(0.0, wave(u, 3)));
    a.foot_r = QPointF(12 + 4 * sway, -5 * std::max(0.0, wave(u, 3, 0.5)));
    a.eyes = Eyes::Closed;
    a.mouth = Mouth::Smile;
    a.blush = 0.8;
    a.hair_swing = -6 * sway;
    a.tail = 14 * wave(u, 1.5, 0.2);
    Pose out = blend(a, w);
    out.spin = 360 * spin;
    return make(out, {}, {}, [u, w](QPainter& g, const Skeleton& sk) {
        dance_notes(g, sk, u, w, 4);
        draw_sparkle(g, sk.hand_r + QPointF(6, -12), 8, QColor(255, 230, 140),
                     w * (0.5 + 0.5 * wave(u, 4)));
    });
}

Scene swing_dance(const FrameTime& t) {
    const double u = t.u, w = env(u, 0.1, 0.1);
    Pose a = base();
    const double beat = wave(u, 4);
    const double bounce = std::abs(wave(u, 8));
    a.y = -6 * bounce;
    a.x = 8 * beat;
    a.lean = -8 * beat;
    a.head_tilt = 10 * beat;
    a.hand_l = QPointF(-34, -96 - 26 * std::max(0.0, beat));
    a.hand_r = QPointF(36, -96 - 26 * std::max(0.0, -beat));
    a.hand_open_l = a.hand_open_r = 0.7;
    a.foot_l = QPointF(-12, -8 * std::max(0.0, beat));
    a.foot_r = QPointF(12, -8 * std::max(0.0, -beat));
    a.eyes = bounce > 0.5 ? Eyes::Happy : Eyes::Open;
    a.mouth = Mouth::Grin;
    a.mouth_open = 0.5;
    a.skirt_flare = 0.4 + 0.4 * bounce;
    a.hair_swing = -8 * beat;
    a.tail = 20 * wave(u, 4, 0.25);
    a.blush = 0.7;
    return make(blend(a, w), {}, {},
                [u, w](QPainter& g, const Skeleton& sk) { dance_notes(g, sk, u, w, 5); });
}

Scene idol_dance(const FrameTime& t) {
    const double u = t.u, w = env(u, 0.1, 0.1);
    const double heart = seg(u, 0.6, 0.66) * (1 - seg(u, 0.84, 0.9));
    Pose a = base();
    const double arc = 2 * M_PI * u * 4;
    const QPointF wota_l(-30 - 14 * std::cos(arc), -140 - 30 * std::sin(arc));
    const QPointF wota_r(34 + 14 * std::cos(arc), -140 - 30 * std::sin(arc));
    a.hand_l = mix(wota_l, QPointF(-2, -112), heart);
    a.hand_r = mix(wota_r, QPointF(12, -112), heart);
    const double hop = std::abs(wave(u, 8));
    a.y = -8 * hop * (1 - heart);
    a.lean = 5 * wave(u, 4) * (1 - heart);
    a.head_tilt = 6 * wave(u, 4) + 10 * heart;
    a.eyes = heart > 0.5 ? Eyes::Wink : Eyes::Sparkle;
    a.mouth = Mouth::Grin;
    a.mouth_open = 0.6;
    a.blush = 0.9;
    a.skirt_flare = 0.5 * hop;
    a.foot_l = QPointF(-12, -6 * hop * (1 - heart));
    a.foot_r = QPointF(12, -6 * hop * (1 - heart));
    a.tail = 24 * wave(u, 8);
    a.hair_swing = 6 * wave(u, 4);
    return make(blend(a, w), {}, {}, [u, w, heart](QPainter& g, const Skeleton& sk) {
        g.save();
        g.setOpacity(w * (1 - heart));
        const double ang = 20 * std::cos(2 * M_PI * u * 4);
        props::glow_stick(g, sk.hand_l, -20 + ang, QColor(255, 110, 180));
        props::glow_stick(g, sk.hand_r, 20 - ang, QColor(90, 190, 255));
        g.restore();
        draw_heart(g, (sk.hand_l + sk.hand_r) / 2 + QPointF(0, -8), 10, QColor(255, 100, 150),
                   heart * 1.2);
        for (int i = 0; i < 4; ++i) {
            const double ph = std::fmod(u * 2 + i * 0.25, 1.0);
            draw_heart(g, sk.head_point(QPointF((i % 2 ? 1 : -1) * (70 + 10 * ph), -30 - 60 * ph)),
                       6, QColor(255, 130, 170), w * bump(ph, 0, 1));
        }
    });
}

Scene outfit_change(const FrameTime& t) {
    const double u = t.u, w = env(u, 0.08, 0.1);
    // Colour steps: blue -> pink -> mint -> lavender -> blue.
    const double c1 = seg(u, 0.16, 0.22), c2 = seg(u, 0.38, 0.44), c3 = seg(u, 0.6, 0.66),
                 c4 = seg(u, 0.82, 0.88);
    const double hue = 125 * c1 - 195 * c2 + 125 * c3 - 55 * c4;
    const double flash = std::max(
        {bump(u, 0.14, 0.24), bump(u, 0.36, 0.46), bump(u, 0.58, 0.68), bump(u, 0.8, 0.9)});
    const int look = u < 0.3 ? 0 : (u < 0.52 ? 1 : (u < 0.74 ? 2 : 3));
    Pose a = base();
    switch (look) {
        case 0:  // peeking down at the dress
            a.look_y = 0.8;
            a.hand_l = QPointF(-30, -50);
            a.hand_r = QPointF(32, -50);
            a.skirt_flare = 0.6;
            break;
        case 1:  // hand on hip, peace sign
            a.hand_l = QPointF(-26, -74);
            a.hand_r = QPointF(44, -136);
            a.hand_open_r = 1;
            a.eyes = Eyes::Wink;
            a.mouth = Mouth::Grin;
            a.head_tilt = 8;
            break;
        case 2:  // twirl pose
            a.hand_l = QPointF(-42, -110);
            a.hand_r = QPointF(44, -112);
            a.hand_open_l = a.hand_open_r = 1;
            a.skirt_flare = 1;
            a.eyes = Eyes::Happy;
            a.mouth = Mouth::Open;
            a.lean = -4;
            break;
        default:  // shy, hands together
            a.hand_l = QPointF(-4, -70);
            a.hand_r = QPointF(10, -70);
            a.eyes = Eyes::Happy;
            a.blush = 0.9;
            a.head_tilt = 6;
            break;
    }
    a.mouth_open = 0.5;
    a.tail = 10 * wave(u, 4);
    Pose out = blend(a, w);
    out.outfit_hue = hue;
    return make(out, {}, {}, [flash](QPainter& g, const Skeleton& sk) {
        // A swirl of sparkles hides each change.
        for (int i = 0; i < 8; ++i) {
            const double ang = i * M_PI / 4 + flash * 2;
            const QPointF c = sk.body_point(QPointF(52 * std::cos(ang), -70 + 60 * std::sin(ang)));
            draw_sparkle(g, c, 7 + 4 * (i % 2),
                         i % 2 ? QColor(255, 200, 230) : QColor(255, 240, 160), flash * 1.3);
        }
    });
}

Scene balloon(const FrameTime& t) {
    const double u = t.u, w = env(u, 0.1, 0.1);
    const double inflate =
        seg(u, 0.14, 0.24) * 0.35 + seg(u, 0.3, 0.4) * 0.35 + seg(u, 0.46, 0.56) * 0.3;
    const double hold = seg(u, 0.6, 0.68);
    const double release = seg(u, 0.8, 0.97);
    const double breath =
        u < 0.58 ? std::max({bump(u, 0.08, 0.16), bump(u, 0.24, 0.31), bump(u, 0.4, 0.47)}) : 0;
    Pose a = base();
    a.hand_r = mix(AT_MOUTH_R + QPointF(8, 4), QPointF(36, -112), hold);
    a.hand_l = mix(AT_MOUTH_R + QPointF(-4, 10), QPointF(-24, -66), hold);
    a.hand_r = mix(a.hand_r, QPointF(42, -130 + 6 * wave(u, 5)), release);
    a.hand_open_r = release;
    a.mouth = hold > 0.5 ? (release > 0.1 ? Mouth::Open : Mouth::Grin) : Mouth::SmallO;
    a.mouth_open = 0.3;
    a.cheeks = (1 - hold) * (1 - breath) * 0.9;
    a.eyes = hold > 0.5 ? Eyes::Happy : (breath > 0.3 ? Eyes::Open : Eyes::Closed);
    a.look_y = hold > 0.5 ? -0.8 : 0;
    a.blush = 0.7 + 0.3 * (1 - hold);
    a.tail = 14 * wave(u, 3);
    const Pose out = blend(a, w);
    return make(out, {}, {}, [u, w, inflate, hold, release](QPainter& g, const Skeleton& sk) {
        const double r = 4 + 24 * inflate;
        QPointF c;
        QPointF end = sk.hand_r;
        if (hold < 1) {
            const QPointF mouth = sk.head_point(QPointF(10, 31));
            const QPointF blowing = mouth + QPointF(10 + r, -r * 0.5);
            const QPointF floating = sk.hand_r + QPointF(14, -70);
            c = blowing + (floating - blowing) * hold;
        } else {
            c = sk.hand_r + QPointF(14 + 4 * wave(u, 2), -70);
        }
        if (release > 0) {
            end = end + (c + QPointF(0, 34) - end) * release;
            c = c + QPointF(60 * release, -160 * release);
        }
        g.save();
        g.setOpacity(w * (1 - seg(u, 0.86, 0.97)));
        props::balloon(g, c, r, hold < 1 ? c + QPointF(0, r * 1.2) : end, QColor(255, 110, 150));
        g.restore();
    });
}

Scene animals(const FrameTime& t) {
    const double u = t.u, w = env(u, 0.1, 0.12);
    const double orbit = 2 * M_PI * u * 1.0;
    Pose a = base();
    a.face_turn = 0.8 * std::cos(orbit);
    a.look_x = std::cos(orbit);
    a.look_y = -0.4;
    a.eyes = Eyes::Sparkle;
    a.mouth = Mouth::Open;
    a.mouth_open = 0.4;
    a.blush = 0.9;
    a.hand_l = QPointF(-8, -80);
    a.hand_r = QPointF(14, -80);
    a.tail = 16 * wave(u, 4);
    a.head_tilt = 5 * std::sin(orbit);
    auto layer = [u, w, orbit](bool front) {
        return [u, w, orbit, front](QPainter& g, const Skeleton& sk) {
            g.save();
            g.setOpacity(w);
            // Bird circling the head.
            const double ab = orbit;
            if ((std::sin(ab) > 0) == front) {
                props::bird(g, sk.head_point(QPointF(90 * std::cos(ab), -40 + 14 * std::sin(ab))),
                            1.1, std::abs(wave(u, 8)), std::sin(ab) > 0);
            }
            // Fish swimming around the waist, the other way.
            for (int i = 0; i < 2; ++i) {
                const double af = -orbit * 1.0 + i * M_PI;
                if ((std::sin(af) > 0) == front) {
                    props::fish(g,
                                sk.body_point(QPointF(72 * std::cos(af), -70 + 10 * std::sin(af))),
                                1.0, wave(u, 6, i * 0.3), std::sin(af) < 0,
                                i ? QColor(255, 150, 90) : QColor(120, 200, 255));
                }
            }
            if (front) {
                // Bunny hopping on the floor in front, kitten sitting beside her.
                const double bx = -90 + 180 * (0.5 - 0.5 * std::cos(orbit));
                const double hop = std::abs(std::sin(orbit * 4)) * 10;
                props::bunny(g, QPointF(CENTRE_X + bx, FEET_Y + 6 - hop), 0.9, std::sin(orbit) > 0);
                props::kitten(g, QPointF(CENTRE_X + 68, FEET_Y + 2), 0.9, wave(u, 3));
            }
            g.restore();
            if (front) {
                for (int i = 0; i < 3; ++i) {
                    const double ph = std::fmod(u * 2 + i / 3.0, 1.0);
                    draw_heart(g, sk.head_point(QPointF(-60 + 60 * i, -70 - 40 * ph)), 6,
                               QColor(255, 130, 170), w * bump(ph, 0, 1));
                }
            }
        };
    };
    return make(blend(a, w), layer(false), {}, layer(true));
}

}  // namespace

void add_acts_dance(std::vector<AnimationSpec>& out) {
    out.push_back({"优雅女仆舞", "random", 96, false, false, elegant_dance, {}});
    out.push_back({"轻快摇摆舞", "random", 96, false, false, swing_dance, {}});
    out.push_back({"可爱宅舞", "random", 96, false, false, idol_dance, {}});
    out.push_back({"整体换装试色", "random", 96, false, false, outfit_change, {}});
    out.push_back({"吹气球", "random", 96, false, false, balloon, {}});
    out.push_back({"动物环绕", "random", 96, false, false, animals, {}});
}

}  // namespace chargen
