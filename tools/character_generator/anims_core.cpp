// The core pools: idle, turn, the three moves, the three click reactions
// and the drag feedback.
#include <cmath>

#include "animation.h"
#include "gait.h"
#include "paint.h"

namespace chargen {

namespace {

double blink(double u, double at, double width = 0.05) {
    return 1 - bump(u, at, at + width);
}

Scene idle(const FrameTime& t) {
    Pose p = idle_pose(t.u);
    p.eye_open = blink(t.u, 0.62);
    return {p, {}, {}, {}};
}

Scene look_around(const FrameTime& t) {
    const double u = t.u;
    Pose p = idle_pose(u);
    const double back = seg(u, 0.08, 0.24) * (1 - seg(u, 0.42, 0.56));
    const double fwd = seg(u, 0.5, 0.64) * (1 - seg(u, 0.82, 0.96));
    p.face_turn = -1.1 * back + 0.9 * fwd;
    p.look_x = -1 * back + 1 * fwd;
    p.look_y = -0.3 * fwd;
    p.head_tilt = -7 * back + 5 * fwd + 2 * wave(u, 4) * (back + fwd);
    p.hair_swing += 5 * back - 5 * fwd;
    p.lean = -2 * back + 3 * fwd;
    p.eye_open = blink(u, 0.45, 0.04) * blink(u, 0.03, 0.04);
    p.hand_r = mix(p.hand_r, QPointF(36, -142), fwd);  // shading her eyes
    p.hand_open_r = 0.6 * fwd;
    p.mouth = (back + fwd) > 0.5 ? Mouth::SmallO : Mouth::Smile;
    p.mouth_open = 0.2;
    p.tail += 10 * back - 6 * fwd;
    Scene s{p, {}, {}, {}};
    s.front = [u, back, fwd](QPainter& g, const Skeleton& sk) {
        draw_question(g, sk.head_point(QPointF(-64, -56)), 12, back * bump(u, 0.2, 0.5) * 1.4);
        draw_sparkle(g, sk.head_point(QPointF(76, -30)), 8, QColor(255, 220, 90),
                     fwd * bump(u, 0.62, 0.86));
    };
    return s;
}

// --- moves -----------------------------------------------------------------

double crab_progress(double phase) {
    return shuffle_progress(phase, 2, 0.02, 0.3, 0.5, 0.78);
}

Scene crab_walk(const FrameTime& t) {
    const double u = t.u;
    constexpr double STRIDE = 64;
    FootCycle lead{0.02, 0.3, 9, 14, 0};
    FootCycle trail{0.5, 0.78, 7, -14, 0};
    Pose p = rest_pose();
    p.foot_r = foot_position(lead, u, 2, STRIDE, crab_progress);
    p.foot_l = foot_position(trail, u, 2, STRIDE, crab_progress);
    const double bob = std::abs(wave(u, 2, 0.1));
    p.y = -3 * bob;
    p.squash = 0.03 * (1 - bob);
    p.lean = 3 * wave(u, 2);
    p.face_turn = -0.5;
    p.eyes = Eyes::Open;
    p.mouth = Mouth::Cat;
    p.blush = 0.6;
    const double pinch = 0.5 + 0.5 * wave(u, 4);
    p.hand_l = QPointF(-42, -122 + 4 * wave(u, 2, 0.25));
    p.hand_r = QPointF(44, -122 - 4 * wave(u, 2, 0.25));
    p.head_tilt = -4 * wave(u, 2);
    p.tail = 8 * wave(u, 2, 0.3);
    p.hair_swing = -3 * wave(u, 2, 0.2);
    p.skirt_flare = 0.2 * bob;
    Scene s{p, {}, {}, {}};
    s.front = [pinch](QPainter& g, const Skeleton& sk) {
        // Crab pincers around both hands, snapping.
        for (const QPointF& h : {sk.hand_l, sk.hand_r}) {
            for (int side = -1; side <= 1; side += 2) {
                QPainterPath claw;
                const double open = 10 + 14 * pinch;
                const double a = (-90 + side * open) * M_PI / 180.0;
                const QPointF tip = h + QPointF(std::cos(a), std::sin(a)) * 14;
                claw.moveTo(h + QPointF(side * 3, -2));
                claw.quadTo(h + QPointF(side * 10, -8), tip);
                claw.quadTo(h + QPointF(side * 2, -7), h + QPointF(side * 1, -3));
                claw.closeSubpath();
                fill_outlined(g, claw, QColor(255, 120, 100), 1.6);
            }
        }
    };
    return s;
}

double float_progress(double phase) {
    return phase - std::sin(4 * M_PI * phase) / (4 * M_PI) * 0.6;
}

Scene float_step(const FrameTime& t) {
    const double u = t.u;
    Pose p = rest_pose();
    p.y = -12 + 4 * wave(u, 2);
    const double kick = wave(u, 2);
    p.foot_r = QPointF(10 + 9 * kick, -6 + 6 * std::max(0.0, kick));
    p.foot_l = QPointF(-10 - 9 * kick, -6 + 6 * std::max(0.0, -kick));
    p.foot_r.ry() -= 3;
    p.foot_l.ry() -= 3;
    p.lean = 5;
    p.hand_l = QPointF(-40, -76 + 6 * wave(u, 2, 0.25));
    p.hand_r = QPointF(40, -80 - 6 * wave(u, 2, 0.25));
    p.hand_open_l = p.hand_open_r = 0.5;
    p.eyes = Eyes::Happy;
    p.mouth = Mouth::Open;
    p.mouth_open = 0.3;
    p.tail = 10 * wave(u, 2, 0.1);
    p.tail_curl = 0.4 * wave(u, 2, 0.35);
    p.hair_swing = -4 + 2 * wave(u, 2);
    p.skirt_flare = 0.5 + 0.3 * wave(u, 2);
    Scene s{p, {}, {}, {}};
    s.back = [u](QPainter& g, const Skeleton& sk) {
        // Bubbles trail behind as she paddles through the air.
        for (int i = 0; i < 5; ++i) {
            const double ph = std::fmod(u * 2 + i / 5.0, 1.0);
            const QPointF base =
                sk.body_point(QPointF(-36 - 60 * ph, -20 - 30 * ph - 12 * std::sin(i * 2.1)));
            draw_bubble(g, base, 4 + 3 * std::sin(i * 1.7 + 1) + 3 * ph, 1 - ph);
        }
    };
    return s;
}

Scene run(const FrameTime& t) {
    const double u = t.u;
    constexpr double STRIDE = 132;
    auto linear = [](double ph) { return ph; };
    FootCycle right{0.1, 0.62, 14, 6, 0};
    FootCycle left{0.1, 0.62, 14, -6, 0.5};
    Pose p = rest_pose();
    p.foot_r = foot_position(right, u, 2, STRIDE, linear);
    p.foot_l = foot_position(left, u, 2, STRIDE, linear);
    const double step = std::abs(wave(u, 2, 0.1));
    p.y = -7 * step;
    p.lean = 11;
    p.squash = -0.03 * step;
    const double swing = wave(u, 2);
    p.hand_r = QPointF(22 + 16 * swing, -68 - 8 * swing);
    p.hand_l = QPointF(-22 - 16 * swing, -66 + 8 * swing);
    p.eyes = Eyes::Focused;
    p.look_x = 0.8;
    p.brow = 0.35;
    p.mouth = Mouth::Open;
    p.mouth_open = 0.45;
    p.tail = 14 + 6 * wave(u, 4);
    p.tail_curl = -0.3;
    p.hair_swing = -10 + 2 * wave(u, 4);
    p.skirt_flare = 0.6 + 0.2 * step;
    Scene s{p, {}, {}, {}};
    s.back = [u](QPainter& g, const Skeleton& sk) {
        g.setPen(QPen(QColor(120, 160, 220, 150), 2.6, Qt::SolidLine, Qt::RoundCap));
        for (int i = 0; i < 4; ++i) {
            const double ph = std::fmod(u * 4 + i * 0.27, 1.0);
            const QPointF a = sk.body_point(QPointF(-50 - 40 * ph, -40 - i * 22));
            g.drawLine(a, a + QPointF(-22 * (1 - ph) - 8, 0));
        }
    };
    return s;
}

// --- clicks ----------------------------------------------------------------

Scene happy_jump(const FrameTime& t) {
    const double u = t.u;
    const Pose base = idle_pose(0);
    Pose a = base;
    const double crouch = bump(u, 0.04, 0.24) + bump(u, 0.56, 0.74) * 0.8;
    const double air = clamp01((u - 0.2) / 0.38);
    const double h = (u > 0.2 && u < 0.58) ? 4 * air * (1 - air) : 0;
    a.squash = base.squash + 0.12 * crouch - 0.07 * h;
    a.y = -58 * h;
    const double joy = seg(u, 0.12, 0.22) * (1 - seg(u, 0.8, 0.98));
    a.hand_l = mix(base.hand_l, QPointF(-40, -132), joy * (0.4 + 0.6 * h));
    a.hand_r = mix(base.hand_r, QPointF(42, -134), joy * (0.4 + 0.6 * h));
    a.hand_open_l = a.hand_open_r = joy * h;
    a.foot_l = mix(base.foot_l, QPointF(-12, -8), h);
    a.foot_r = mix(base.foot_r, QPointF(14, -10), h);
    a.eyes = joy > 0.3 ? Eyes::Happy : Eyes::Open;
    a.mouth = joy > 0.3 ? Mouth::Grin : Mouth::Smile;
    a.mouth_open = base.mouth_open + 0.1 * joy;
    a.blush = 0.45 + 0.4 * joy;
    a.skirt_flare = 1.0 * h;
    a.hair_swing = base.hair_swing + 6 * h;
    a.head_tilt = 4 * joy * wave(u, 2);
    a.tail = base.tail + 30 * h;
    Scene s{a, {}, {}, {}};
    s.front = [u, joy, h](QPainter& g, const Skeleton& sk) {
        for (int i = 0; i < 5; ++i) {
            const double ang = -150 + i * 30;
            const double r = 84 + 20 * h;
            const QPointF c = sk.head_point(
                QPointF(std::cos(ang * M_PI / 180) * r, std::sin(ang * M_PI / 180) * r * 0.8));
            if (i % 2) {
                draw_heart(g, c, 7, QColor(255, 120, 160), joy * bump(u, 0.2 + i * 0.03, 0.85));
            } else {
                draw_sparkle(g, c, 9, QColor(255, 214, 90), joy * bump(u, 0.2 + i * 0.03, 0.85));
            }
        }
    };
    return s;
}

Scene shy_surprise(const FrameTime& t) {
    const double u = t.u;
    const Pose base = idle_pose(0);
    Pose a = base;
    const double jolt = bump(u, 0.02, 0.22);
    const double shy = seg(u, 0.22, 0.34) * (1 - seg(u, 0.82, 0.97));
    a.y = -10 * jolt;
    a.x = -5 * jolt;
    a.lean = -5 * jolt + 4 * shy * wave(u, 2.5);
    a.eyes = jolt > 0.3 ? Eyes::Wide : (shy > 0.4 ? Eyes::Happy : Eyes::Open);
    a.mouth = jolt > 0.3 ? Mouth::SmallO : (shy > 0.4 ? Mouth::Wavy : Mouth::Smile);
    a.mouth_open = 0.6;
    a.hair_frizz = 0.3 * jolt;
    a.hand_l = mix(mix(base.hand_l, QPointF(-38, -86), jolt), QPointF(-28, -120), shy);
    a.hand_r = mix(mix(base.hand_r, QPointF(40, -88), jolt), QPointF(44, -120), shy);
    a.hand_open_l = a.hand_open_r = jolt;
    a.blush = 0.45 + 0.75 * shy;
    a.brow = -0.8 * shy;
    a.head_tilt = 8 * shy;
    a.face_turn = -0.3 * shy;
    a.foot_l = mix(base.foot_l, QPointF(-4, 0), shy);
    a.foot_r = mix(base.foot_r, QPointF(5, 0), shy);
    a.tail = base.tail + 20 * jolt - 8 * shy;
    Scene s{a, {}, {}, {}};
    s.front = [u, jolt, shy](QPainter& g, const Skeleton& sk) {
        draw_exclaim(g, sk.head_point(QPointF(62, -62)), 16, jolt * 1.5);
        draw_sweat(g, sk.head_point(QPointF(-58, -20)), 8, jolt);
        for (int i = 0; i < 3; ++i) {
            const double ph = clamp01((u - 0.3 - i * 0.12) / 0.4);
            draw_heart(g, sk.head_point(QPointF(56 + i * 10, -20 - 70 * ph)), 6 + 2 * i,
                       QColor(255, 130, 170), shy * bump(ph, 0, 1));
        }
    };
    return s;
}

Scene tsundere(const FrameTime& t) {
    const double u = t.u;
    const Pose base = idle_pose(0);
    Pose a = base;
    const double turn = seg(u, 0.05, 0.2) * (1 - seg(u, 0.84, 0.98));
    const double peek = bump(u, 0.45, 0.62);
    const double stomp = bump(u, 0.2, 0.3);
    a.face_turn = mix(0, 1.0, turn) - 1.9 * peek * turn;
    a.spin = 0;
    a.lean = -4 * turn;
    a.head_tilt = -10 * turn + 8 * peek;
    a.hand_l = mix(base.hand_l, QPointF(14, -74), turn);
    a.hand_r = mix(base.hand_r, QPointF(-12, -72), turn);
    a.eyes = turn > 0.4 ? (peek > 0.4 ? Eyes::Angry : Eyes::Closed) : Eyes::Open;
    a.look_x = -1 * peek;
    a.brow = 0.9 * turn;
    a.mouth = turn > 0.4 ? Mouth::Pout : Mouth::Smile;
    a.cheeks = 0.6 * turn * (1 - peek);
    a.blush = 0.45 + 0.5 * turn;
    a.foot_r = base.foot_r + QPointF(2 * turn, -10 * stomp);
    a.y = 0;
    a.tail = base.tail + 28 * turn + 10 * wave(u, 3) * turn;
    a.tail_curl = 0.5 * turn;
    a.hair_swing = base.hair_swing + 6 * turn;
    Scene s{a, {}, {}, {}};
    s.front = [u, turn, peek](QPainter& g, const Skeleton& sk) {
        draw_anger_mark(g, sk.head_point(QPointF(-46, -46)), 15, turn * (0.7 + 0.3 * wave(u, 6)));
        // "Hmph" puffs from her nose.
        for (int i = 0; i < 2; ++i) {
            const double ph = clamp01((u - 0.18 - i * 0.4) / 0.22);
            const double alpha = turn * bump(ph, 0, 1) * (1 - peek);
            draw_puff(g, sk.head_point(QPointF(64 + 26 * ph, 20 - 6 * ph)), 6 + 5 * ph,
                      QColor(245, 248, 255), alpha);
        }
        if (peek > 0.2) {
            draw_sparkle(g, sk.head_point(QPointF(-70, 0)), 6, QColor(255, 120, 150), peek);
        }
    };
    return s;
}

Scene dangle(const FrameTime& t) {
    const double u = t.u;
    Pose p = rest_pose();
    const double sw = wave(u, 1);
    p.y = -26 + 2 * wave(u, 2);
    p.x = 4 * sw;
    p.lean = 8 * sw;
    const double k1 = wave(u, 2), k2 = wave(u, 2, 0.5);
    p.foot_l = QPointF(-8 + 3 * k1, -2 - 7 * std::max(0.0, k1));
    p.foot_r = QPointF(8 + 3 * k2, -2 - 7 * std::max(0.0, k2));
    p.hand_l = QPointF(-40 + 4 * wave(u, 2, 0.2), -108 + 10 * wave(u, 2, 0.1));
    p.hand_r = QPointF(42 + 4 * wave(u, 2, 0.7), -110 + 10 * wave(u, 2, 0.6));
    p.hand_open_l = p.hand_open_r = 0.8;
    p.eyes = Eyes::Teary;
    p.brow = -0.9;
    p.mouth = Mouth::Wavy;
    p.blush = 0.8;
    p.head_tilt = -4 * sw;
    p.hair_swing = -8 * sw;
    p.tail = -16 + 14 * wave(u, 1, 0.25);
    p.tail_curl = 0.3 * wave(u, 2);
    p.skirt_flare = 0.4 + 0.2 * wave(u, 2);
    Scene s{p, {}, {}, {}};
    s.front = [u](QPainter& g, const Skeleton& sk) {
        draw_sweat(g, sk.head_point(QPointF(-60, -24 + 4 * wave(u, 1))), 8);
        draw_motion_lines(g, sk.head_point(QPointF(0, -40)), 66, -90, 3, 0.7);
        draw_motion_lines(g, sk.body_point(QPointF(0, -12)), 30, 90 + 30 * wave(u, 1), 3, 0.5);
    };
    return s;
}

}  // namespace

void add_core_animations(std::vector<AnimationSpec>& out) {
    out.push_back({"待机呼吸休闲", "idle", 48, true, false, idle, {}});
    out.back().rephase = false;
    out.push_back({"东张西望", "turn", 72, true, false, look_around, {}});
    out.push_back({"螃蟹走路", "move", 48, true, false, crab_walk, Gait{64, crab_progress}});
    out.push_back({"漂浮踏步", "move", 36, true, false, float_step, Gait{90, float_progress}});
    out.push_back(
        {"左转奔跑", "move", 36, true, false, run, Gait{132, [](double ph) { return ph; }}});
    out.push_back({"点击回应 - 开心跃动", "click", 48, false, false, happy_jump, {}});
    out.push_back({"点击回应 - 害羞惊讶", "click", 54, false, false, shy_surprise, {}});
    out.push_back({"点击回应 - 傲娇生气（侧身展示）", "click", 60, false, false, tsundere, {}});
    out.push_back({"被鼠标拖拽悬空反馈", "drag", 36, true, false, dangle, {}});
}

}  // namespace chargen
