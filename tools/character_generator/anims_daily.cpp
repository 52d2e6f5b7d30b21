// Everyday acts: humming, stretching, yawning, napping, thinking, writing.
#include "act_kit.h"

namespace chargen {

namespace {

using namespace act;

Scene humming(const FrameTime& t) {
    const double u = t.u, w = env(u, 0.12, 0.12);
    Pose a = base();
    a.lean = 4 * wave(u, 2);
    a.head_tilt = 7 * wave(u, 2, 0.1);
    a.hair_swing = -4 * wave(u, 2, 0.2);
    a.eyes = Eyes::Happy;
    a.mouth = Mouth::SmallO;
    a.mouth_open = 0.2 + 0.3 * chew(u, 6);
    a.hand_l = QPointF(-6, -66);
    a.hand_r = QPointF(10, -66);
    a.foot_r = a.foot_r + QPointF(0, -5 * std::max(0.0, wave(u, 4)));
    a.tail = 10 * wave(u, 2, 0.3);
    a.blush = 0.6;
    return make(blend(a, w), {}, {}, [u, w](QPainter& g, const Skeleton& sk) {
        static const QColor colours[] = {QColor(120, 190, 255), QColor(255, 150, 190),
                                         QColor(140, 220, 160)};
        for (int i = 0; i < 4; ++i) {
            const double ph = clamp01((u - 0.12 - i * 0.17) / 0.35);
            const QPointF c =
                sk.head_point(QPointF(60 + 30 * ph, -10 - 60 * ph + 6 * std::sin(ph * 9)));
            draw_note(g, c, 11, colours[i % 3], w * bump(ph, 0, 1) * 1.3, i % 2);
        }
    });
}

Scene big_stretch(const FrameTime& t) {
    const double u = t.u, w = env(u, 0.1, 0.14);
    const double up = seg(u, 0.08, 0.3) * (1 - seg(u, 0.7, 0.86));
    Pose a = base();
    a.hand_l = mix(a.hand_l, QPointF(-46, -222), up);
    a.hand_r = mix(a.hand_r, QPointF(52, -224), up);
    a.hand_open_l = a.hand_open_r = up;
    a.squash = -0.1 * up;
    a.y = -5 * up;
    a.foot_l.setY(0);
    a.lean = 7 * up * wave(seg(u, 0.32, 0.68), 1);
    a.head_tilt = -8 * up + 4 * up * wave(seg(u, 0.32, 0.68), 1);
    a.eyes = up > 0.3 ? Eyes::Closed : Eyes::Happy;
    a.mouth = up > 0.3 ? Mouth::Yawn : Mouth::Cat;
    a.mouth_open = 0.7 * bump(u, 0.25, 0.7);
    a.tail = 40 * up;
    a.tail_curl = 0.6 * up;
    a.hair_swing = 3 * up;
    a.blush = 0.6;
    return make(blend(a, w), {}, {}, [u, up](QPainter& g, const Skeleton& sk) {
        draw_sparkle(g, sk.head_point(QPointF(-70, -50)), 10, QColor(255, 220, 100),
                     bump(u, 0.72, 0.95));
        draw_sparkle(g, sk.head_point(QPointF(74, -40)), 8, QColor(150, 210, 255),
                     bump(u, 0.75, 0.98));
        draw_motion_lines(g, sk.head_point(QPointF(0, -70)), 60, -90, 3, up * bump(u, 0.3, 0.7));
    });
}

Scene desk_tapping(const FrameTime& t) {
    const double u = t.u, w = env(u, 0.14, 0.14);
    Pose a = base();
    const double tap_l = std::max(0.0, wave(u, 7)), tap_r = std::max(0.0, wave(u, 7, 0.5));
    a.hand_l = QPointF(-18, -66 - 10 * tap_l);
    a.hand_r = QPointF(20, -66 - 10 * tap_r);
    a.eyes = Eyes::Focused;
    a.look_y = 0.7;
    a.look_x = 0.2;
    a.head_tilt = 6 + 3 * wave(u, 3.5);
    a.mouth = Mouth::Cat;
    a.lean = 3;
    a.tail = 12 * wave(u, 3.5);
    const Pose out = blend(a, w);
    return make(
        out, {},
        [w](QPainter& g, const Skeleton&) {
            g.setOpacity(w);
            props::desk(g, QPointF(CENTRE_X + 8, FEET_Y - 60), 120);
        },
        [u, w, tap_l, tap_r](QPainter& g, const Skeleton& sk) {
            g.setOpacity(w);
            if (tap_l < 0.2) {
                draw_motion_lines(g, sk.hand_l + QPointF(0, 2), 10, -90, 3, w * (1 - tap_l * 5));
            }
            if (tap_r < 0.2) {
                draw_motion_lines(g, sk.hand_r + QPointF(0, 2), 10, -90, 3, w * (1 - tap_r * 5));
            }
            draw_note(g, sk.head_point(QPointF(70, -30 - 20 * std::fmod(u * 3, 1.0))), 9,
                      QColor(120, 190, 255), w * bump(std::fmod(u * 3, 1.0), 0, 1), false);
        });
}

Scene gravity_squat(const FrameTime& t) {
    const double u = t.u, w = env(u, 0.06, 0.1);
    const double down = seg(u, 0.06, 0.32) * (1 - seg(u, 0.5, 0.56));
    const double air = clamp01((u - 0.54) / 0.2);
    const double h = (u > 0.54 && u < 0.74) ? 4 * air * (1 - air) : 0;
    const double land = bump(u, 0.72, 0.86);
    Pose a = base();
    a.y = 18 * down - 34 * h + 6 * land;
    a.squash = 0.2 * down - 0.08 * h + 0.1 * land;
    a.hand_l = mix(a.hand_l, QPointF(-30, -64), down) + QPointF(0, -70 * h);
    a.hand_r = mix(a.hand_r, QPointF(34, -66), down) + QPointF(0, -70 * h);
    a.hand_open_l = a.hand_open_r = h;
    a.eyes = down > 0.3 ? Eyes::Angry : (h > 0.2 ? Eyes::Happy : Eyes::Open);
    a.brow = 0.7 * down;
    a.mouth = down > 0.3 ? Mouth::Wavy : (h > 0.2 ? Mouth::Grin : Mouth::Smile);
    a.cheeks = 0.4 * down;
    a.skirt_flare = 0.6 * down + 0.8 * h;
    a.tail = -10 * down + 30 * h;
    a.hair_swing = 4 * h;
    Pose out = blend(a, w);
    if (h <= 0) {
        plant_feet(out);
    } else {
        out.foot_l = QPointF(-12, -6 * h);
        out.foot_r = QPointF(12, -6 * h);
    }
    return make(out, {}, {}, [u, down, land](QPainter& g, const Skeleton& sk) {
        // Heavy arrows pressing down from above.
        for (int i = -1; i <= 1; ++i) {
            const QPointF c = sk.head_point(QPointF(i * 34, -84 - 8 * std::fmod(u * 6, 1.0)));
            QPainterPath arrow;
            arrow.moveTo(c + QPointF(-5, -8));
            arrow.lineTo(c + QPointF(5, -8));
            arrow.lineTo(c + QPointF(5, 0));
            arrow.lineTo(c + QPointF(10, 0));
            arrow.lineTo(c + QPointF(0, 10));
            arrow.lineTo(c + QPointF(-10, 0));
            arrow.lineTo(c + QPointF(-5, 0));
            arrow.closeSubpath();
            g.save();
            g.setOpacity(down * 0.9);
            fill_outlined(g, arrow, QColor(150, 170, 230), 1.5);
            g.restore();
        }
        draw_puff(g, QPointF(CENTRE_X - 34, FEET_Y - 4), 8, QColor(240, 240, 245), land);
        draw_puff(g, QPointF(CENTRE_X + 36, FEET_Y - 4), 8, QColor(240, 240, 245), land);
    });
}

Scene yawning(const FrameTime& t) {
    const double u = t.u, w = env(u, 0.08, 0.1);
    const double y1 = bump(u, 0.08, 0.44), y2 = bump(u, 0.5, 0.86);
    const double yawn = std::max(y1, y2);
    Pose a = base();
    a.mouth = Mouth::Yawn;
    a.mouth_open = std::min(1.0, yawn * 1.3);
    a.eyes = yawn > 0.25 ? Eyes::Closed : Eyes::Teary;
    a.eye_open = 0.55;
    a.head_tilt = -8 * yawn;
    a.squash = -0.04 * yawn;
    a.hand_r = mix(a.hand_r, AT_MOUTH_R + QPointF(4, 6), seg(yawn, 0.2, 0.7));
    a.hand_l = mix(a.hand_l, QPointF(-34, -120), y2);
    a.hand_open_l = y2;
    a.tail = 20 * yawn;
    a.blush = 0.55;
    return make(blend(a, w), {}, {}, [u, yawn](QPainter& g, const Skeleton& sk) {
        draw_sweat(g, sk.head_point(QPointF(-34, 20)), 4.5,
                   clamp01(bump(u, 0.3, 0.5) + bump(u, 0.72, 0.92)));
        for (int i = 0; i < 2; ++i) {
            const double ph = clamp01((u - 0.18 - i * 0.42) / 0.3);
            draw_puff(g, sk.head_point(QPointF(52 + 30 * ph, 20 - 36 * ph)), 5 + 5 * ph,
                      QColor(240, 245, 255), bump(ph, 0, 1) * 0.9);
        }
        (void)yawn;
    });
}

Scene nap(const FrameTime& t) {
    const double u = t.u, w = env(u, 0.16, 0.14);
    Pose a = base();
    const double breath = wave(u, 3);
    a.y = 14;
    a.squash = 0.14 + 0.015 * breath;
    a.head_tilt = 16 + 2 * breath;
    a.head_dy = 4;
    a.eyes = Eyes::Closed;
    a.mouth = Mouth::Cat;
    a.blush = 0.7;
    a.hand_l = QPointF(-20, -84);
    a.hand_r = QPointF(24, -88);
    a.foot_l = QPointF(-16, 0);
    a.foot_r = QPointF(16, 0);
    a.tail = -18 + 3 * breath;
    a.tail_curl = 0.6;
    a.skirt_flare = 0.6;
    Pose out = blend(a, w);
    plant_feet(out);
    return make(
        out, {},
        [w](QPainter& g, const Skeleton& sk) {
            g.setOpacity(w);
            props::pillow(g, sk.body_point(QPointF(4, -92)), 46);
        },
        [u, w, breath](QPainter& g, const Skeleton& sk) {
            for (int i = 0; i < 3; ++i) {
                const double ph = std::fmod(u * 2 + i / 3.0, 1.0);
                const QPointF c = sk.head_point(QPointF(58 + 28 * ph, -40 - 50 * ph));
                draw_letter_z(g, c, 8 + 6 * ph, w * bump(ph, 0, 1));
            }
            draw_bubble(g, sk.head_point(QPointF(22, 24)), 5 + 4 * (0.5 + 0.5 * breath), w * 0.9);
        });
}

Scene curtsy(const FrameTime& t) {
    const double u = t.u, w = env(u, 0.12, 0.14);
    const double dip = seg(u, 0.28, 0.46) * (1 - seg(u, 0.7, 0.86));
    Pose a = base();
    a.hand_l = QPointF(-38, -42);
    a.hand_r = QPointF(40, -42);
    a.skirt_flare = 0.9;
    a.foot_l = QPointF(-16, 0);
    a.foot_r = QPointF(8, 0);
    a.y = 8 * dip;
    a.squash = 0.06 * dip;
    a.head_tilt = 10 * dip;
    a.lean = 3 * dip;
    a.eyes = dip > 0.3 ? Eyes::Happy : Eyes::Open;
    a.mouth = Mouth::Smile;
    a.blush = 0.8;
    a.tail = 16 * dip;
    Pose out = blend(a, w);
    plant_feet(out);
    return make(out, {}, {}, [u, dip](QPainter& g, const Skeleton& sk) {
        draw_sparkle(g, sk.head_point(QPointF(-72, -30)), 9, QColor(255, 214, 90), dip);
        draw_sparkle(g, sk.head_point(QPointF(76, -46)), 7, QColor(150, 210, 255), dip);
        draw_heart(g, sk.head_point(QPointF(70, 10)), 7, QColor(255, 130, 170), bump(u, 0.4, 0.8));
    });
}

Scene startled(const FrameTime& t) {
    const double u = t.u, w = env(u, 0.03, 0.2);
    const double jump = bump(u, 0.04, 0.36);
    const double shock = seg(u, 0.03, 0.08) * (1 - seg(u, 0.62, 0.8));
    Pose a = base();
    a.y = -34 * jump;
    a.x = 2 * shock * wave(u, 9);
    a.hair_frizz = 1.0 * shock;
    a.eyes = Eyes::Wide;
    a.mouth = Mouth::Open;
    a.mouth_open = 0.8;
    a.brow = -1;
    a.hand_l = QPointF(-42, -124);
    a.hand_r = QPointF(44, -122);
    a.hand_open_l = a.hand_open_r = 1;
    a.foot_l = QPointF(-14, -8 * jump);
    a.foot_r = QPointF(14, -8 * jump);
    a.tail = 55;
    a.skirt_flare = 0.9 * jump + 0.3;
    a.blush = 0.3;
    return make(blend(a, w), {}, {}, [shock](QPainter& g, const Skeleton& sk) {
        draw_exclaim(g, sk.head_point(QPointF(70, -64)), 18, shock * 1.4);
        draw_motion_lines(g, sk.head_point(QPointF(0, -10)), 74, -90, 5, shock);
        draw_sweat(g, sk.head_point(QPointF(-62, -10)), 8, shock);
    });
}

Scene doze_awake(const FrameTime& t) {
    const double u = t.u, w = env(u, 0.06, 0.1);
    const double doze = seg(u, 0.05, 0.4) * (1 - seg(u, 0.5, 0.53));
    const double nod = doze * std::max(0.0, wave(u, 3, 0.25));
    const double jolt = bump(u, 0.5, 0.66);
    const double look = seg(u, 0.6, 0.66) * (1 - seg(u, 0.82, 0.88));
    const double sheepish = seg(u, 0.8, 0.86);
    Pose a = base();
    a.head_tilt = 10 * doze + 8 * nod;
    a.head_dy = 4 * doze + 3 * nod;
    a.squash = 0.04 * doze;
    a.eye_open = 1 - 0.85 * doze;
    a.eyes = u < 0.5 ? (doze > 0.7 ? Eyes::Closed : Eyes::Open)
                     : (jolt > 0.2 ? Eyes::Wide : (sheepish > 0.5 ? Eyes::Happy : Eyes::Open));
    a.mouth = u < 0.5 ? Mouth::SmallO : (jolt > 0.2 ? Mouth::Open : Mouth::Wavy);
    a.mouth_open = 0.3 + 0.4 * jolt;
    a.y = -22 * jolt;
    a.hair_frizz = 0.7 * jolt;
    a.hand_l = mix(QPointF(-22, -62), QPointF(-40, -118), jolt);
    a.hand_r = mix(mix(QPointF(22, -62), QPointF(42, -116), jolt), QPointF(30, -152), sheepish);
    a.hand_open_l = a.hand_open_r = jolt;
    a.face_turn = look * wave(seg(u, 0.62, 0.84), 1) * 0.9;
    a.look_x = a.face_turn;
    a.blush = 0.45 + 0.4 * sheepish;
    a.brow = -0.7 * (jolt + look);
    a.tail = -14 * doze + 46 * jolt;
    Pose out = blend(a, w);
    return make(out, {}, {}, [u, doze, jolt, look, sheepish](QPainter& g, const Skeleton& sk) {
        // The sleep bubble swells with each breath, then pops.
        if (u < 0.5) {
            draw_bubble(g, sk.head_point(QPointF(26, 26)), 3 + 10 * doze * (0.7 + 0.3 * wave(u, 6)),
                        doze);
        }
        props::shards(g, sk.head_point(QPointF(28, 24)), 10 + 20 * seg(u, 0.5, 0.6),
                      bump(u, 0.5, 0.6));
        draw_exclaim(g, sk.head_point(QPointF(70, -60)), 16, jolt * 1.5);
        draw_sweat(g, sk.head_point(QPointF(-60, -16)), 7,
                   look + sheepish * (1 - seg(u, 0.9, 0.98)));
    });
}

Scene mirror(const FrameTime& t) {
    const double u = t.u, w = env(u, 0.12, 0.12);
    const double fix = bump(u, 0.26, 0.56);
    const double pose_v = seg(u, 0.6, 0.66) * (1 - seg(u, 0.84, 0.9));
    Pose a = base();
    a.hand_l = QPointF(-38, -104);
    a.face_turn = -0.6 * (1 - pose_v);
    a.look_x = -1 * (1 - pose_v);
    a.hand_r = mix(mix(a.hand_r, QPointF(40, -192), fix), QPointF(44, -132), pose_v);
    a.hand_open_r = pose_v;
    a.head_tilt = -4 * fix + 8 * pose_v;
    a.eyes = pose_v > 0.4 ? Eyes::Wink : Eyes::Open;
    a.mouth = pose_v > 0.4 ? Mouth::Grin : Mouth::Smile;
    a.mouth_open = 0.5;
    a.blush = 0.7;
    a.tail = 14 * pose_v;
    return make(blend(a, w), {}, {}, [u, w, pose_v](QPainter& g, const Skeleton& sk) {
        g.save();
        g.setOpacity(w);
        props::hand_mirror(g, sk.hand_l, -12, u * 3);
        g.restore();
        draw_sparkle(g, sk.hand_l + QPointF(-8, -34), 7, QColor(255, 255, 255),
                     w * (0.5 + 0.5 * wave(u, 4)));
        draw_sparkle(g, sk.head_point(QPointF(76, -20)), 9, QColor(255, 214, 90), pose_v);
        draw_heart(g, sk.head_point(QPointF(66, -56)), 7, QColor(255, 130, 170), pose_v);
    });
}

Scene thinking(const FrameTime& t) {
    const double u = t.u, w = env(u, 0.12, 0.12);
    const double idea = seg(u, 0.74, 0.8);
    Pose a = base();
    a.hand_r = AT_CHIN_R + QPointF(2, 4);
    a.hand_l = QPointF(10, -72);
    a.look_x = 0.6 - 1.2 * seg(u, 0.3, 0.5) * (1 - seg(u, 0.55, 0.65));
    a.look_y = -0.9 * (1 - idea);
    a.head_tilt = -6 + 8 * seg(u, 0.3, 0.5) * (1 - seg(u, 0.55, 0.65));
    a.brow = -0.5 * (1 - idea);
    const double mutter = chew(u, 10);
    a.mouth = idea > 0.5 ? Mouth::Grin : (mutter > 0.5 ? Mouth::SmallO : Mouth::Wavy);
    a.mouth_open = 0.2;
    a.eyes = idea > 0.5 ? Eyes::Sparkle : Eyes::Open;
    a.hand_open_r = 0;
    a.lean = 2 * wave(u, 1.5);
    a.tail = 8 * wave(u, 4);
    return make(blend(a, w), {}, {}, [u, w, idea](QPainter& g, const Skeleton& sk) {
        const QPointF bubble = sk.head_point(QPointF(96, -74));
        props::thought_bubble(g, bubble, 26, sk.head_point(QPointF(50, -30)), w * seg(u, 0.1, 0.2));
        g.save();
        g.setOpacity(w * seg(u, 0.1, 0.2) * (1 - idea));
        for (int i = 0; i < 3; ++i) {
            const double on = seg(std::fmod(u * 3, 1.0), i * 0.25, i * 0.25 + 0.1);
            fill_outlined(g, circle_path(bubble + QPointF(-10 + i * 10, 0), 2.6 * on),
                          QColor(90, 110, 170), 0);
        }
        g.restore();
        draw_question(g, bubble + QPointF(0, 2), 12, w * bump(u, 0.42, 0.7));
        draw_sparkle(g, bubble, 14, QColor(255, 220, 90), w * idea);
        // Muttering squiggles beside the mouth.
        for (int i = 0; i < 2; ++i) {
            const double ph = std::fmod(u * 4 + i * 0.5, 1.0);
            QPainterPath sq;
            const QPointF c = sk.head_point(QPointF(56 + 16 * ph, 30 - 8 * ph));
            sq.moveTo(c);
            sq.cubicTo(c + QPointF(4, -5), c + QPointF(6, 5), c + QPointF(10, 0));
            g.setPen(QPen(with_alpha(palette::OUTLINE, w * (1 - idea) * bump(ph, 0, 1)), 1.6,
                          Qt::SolidLine, Qt::RoundCap));
            g.setBrush(Qt::NoBrush);
            g.drawPath(sq);
        }
    });
}

Scene notes(const FrameTime& t) {
    const double u = t.u, w = env(u, 0.12, 0.12);
    const double writing = seg(u, 0.15, 0.78);
    Pose a = base();
    a.hand_l = QPointF(-16, -84);
    const double line = std::fmod(writing * 6, 1.0);
    a.hand_r = QPointF(-4 + 18 * line, -92 + 30 * writing + 1.5 * wave(u, 14));
    a.eyes = Eyes::Focused;
    a.look_y = 0.8;
    a.look_x = -0.3;
    a.head_tilt = 7;
    a.mouth = Mouth::Cat;
    a.tail = 10 * wave(u, 3);
    a.blush = 0.6;
    Pose out = blend(a, w);
    return make(
        out, {},
        [w, writing](QPainter& g, const Skeleton& sk) {
            g.setOpacity(w);
            props::notebook(g, sk.body_point(QPointF(-6, -80)), -4, writing);
        },
        [u, w](QPainter& g, const Skeleton& sk) {
            g.save();
            g.setOpacity(w);
            props::pen(g, sk.hand_r + QPointF(-2, 3), 20);
            g.restore();
            draw_sparkle(g, sk.head_point(QPointF(70, -30)), 8, QColor(255, 214, 90),
                         bump(u, 0.78, 0.95));
            draw_note(g, sk.head_point(QPointF(-70, -20 - 20 * u)), 9, QColor(140, 200, 255),
                      w * bump(u, 0.2, 0.7), false);
        });
}

Scene coding(const FrameTime& t) {
    const double u = t.u, w = env(u, 0.14, 0.12);
    const double done = seg(u, 0.74, 0.8);
    Pose a = base();
    const double type_l = std::max(0.0, wave(u, 11)), type_r = std::max(0.0, wave(u, 11, 0.5));
    a.hand_l = mix(QPointF(-14, -72 - 5 * type_l), QPointF(-40, -132), done);
    a.hand_r = mix(QPointF(18, -72 - 5 * type_r), QPointF(42, -134), done);
    a.hand_open_l = a.hand_open_r = done;
    a.eyes = done > 0.5 ? Eyes::Happy : Eyes::Focused;
    a.look_y = 0.6;
    a.brow = 0.4 * (1 - done);
    a.mouth = done > 0.5 ? Mouth::Grin : Mouth::Flat;
    a.head_tilt = 4 * (1 - done);
    a.lean = 3 * (1 - done);
    a.tail = 8 * wave(u, 5) + 30 * done;
    Pose out = blend(a, w);
    return make(out, {}, {}, [u, w, done](QPainter& g, const Skeleton& sk) {
        // Desk and laptop stand in front of her; her typing hands are
        // behind the lid.
        g.save();
        g.setOpacity(w);
        props::desk(g, QPointF(CENTRE_X + 6, FEET_Y - 58), 120);
        props::laptop(g, QPointF(CENTRE_X + 6, FEET_Y - 59), u * 4, 1 - done);
        g.restore();
        draw_sparkle(g, sk.head_point(QPointF(-70, -40)), 10, QColor(255, 214, 90),
                     done * (1 - seg(u, 0.9, 0.97)));
        draw_sparkle(g, sk.head_point(QPointF(74, -50)), 8, QColor(140, 220, 160),
                     done * (1 - seg(u, 0.9, 0.97)));
    });
}

}  // namespace

void add_acts_daily(std::vector<AnimationSpec>& out) {
    out.push_back({"悠闲哼歌", "random", 72, false, false, humming, {}});
    out.push_back({"超大伸懒腰", "random", 84, false, false, big_stretch, {}});
    out.push_back({"原地敲击桌面互动", "random", 72, false, false, desk_tapping, {}});
    out.push_back({"原地重力下蹲压缩", "random", 60, false, false, gravity_squat, {}});
    out.push_back({"哈欠连天", "random", 84, false, false, yawning, {}});
    out.push_back({"原地小憩沉眠", "random", 96, false, true, nap, {}});
    out.push_back({"女仆屈膝礼仪", "random", 60, false, false, curtsy, {}});
    out.push_back({"被吓一跳（炸毛）", "random", 48, false, false, startled, {}});
    out.push_back({"打瞌睡被惊醒", "random", 96, false, false, doze_awake, {}});
    out.push_back({"照镜子", "random", 84, false, false, mirror, {}});
    out.push_back({"深度思考碎碎念", "random", 84, false, false, thinking, {}});
    out.push_back({"轻快记录", "random", 84, false, false, notes, {}});
    out.push_back({"写代码", "random", 96, false, true, coding, {}});
}

}  // namespace chargen
