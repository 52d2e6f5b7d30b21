// Playful acts: toys, tricks, music and the whale.
#include "act_kit.h"

namespace chargen {

namespace {

using namespace act;

Scene rubik(const FrameTime& t) {
    const double u = t.u, w = env(u, 0.12, 0.12);
    const double solved = seg(u, 0.72, 0.78);
    Pose a = base();
    const double twist = std::fmod(u * 5, 1.0);
    a.hand_l = QPointF(-14, -70 + 2 * wave(u, 5));
    a.hand_r = QPointF(18, -72 - 3 * std::max(0.0, wave(u, 5)));
    a.eyes = solved > 0.5 ? Eyes::Sparkle : Eyes::Focused;
    a.look_y = 0.8 * (1 - solved);
    a.brow = 0.5 * (1 - solved);
    a.head_tilt = 8 * (1 - solved);
    a.mouth = solved > 0.5 ? Mouth::Grin : Mouth::Pout;
    a.mouth_open = 0.5;
    a.tail = 6 * wave(u, 5) + 26 * solved;
    a.blush = 0.5 + 0.3 * solved;
    const Pose out = blend(a, w);
    return make(
        out, {},
        [w, twist, solved, u](QPainter& g, const Skeleton& sk) {
            g.setOpacity(w);
            const QPointF c = (sk.hand_l + sk.hand_r) / 2 + QPointF(0, -4 - 12 * solved);
            props::rubik_cube(g, c, -6 * (1 - solved) + 8 * solved * wave(u, 3),
                              solved > 0.5 ? 0 : twist);
        },
        [solved, u](QPainter& g, const Skeleton& sk) {
            const double a = solved * (1 - seg(u, 0.92, 0.99));
            draw_sparkle(g, sk.body_point(QPointF(-30, -120)), 9, QColor(255, 214, 90), a);
            draw_sparkle(g, sk.body_point(QPointF(40, -126)), 7, QColor(140, 220, 160), a);
            draw_sparkle(g, sk.body_point(QPointF(30, -96)), 6, QColor(255, 140, 170), a);
        });
}

Scene toy_car(const FrameTime& t) {
    const double u = t.u, w = env(u, 0.14, 0.14);
    Pose a = base();
    const double push = wave(u, 2.5);
    a.y = 16;
    a.squash = 0.14;
    a.lean = 8;
    a.hand_r = QPointF(40 + 18 * push, -16);
    a.hand_l = QPointF(-4, -50);
    a.foot_l = QPointF(-16, 0);
    a.foot_r = QPointF(14, 0);
    a.eyes = Eyes::Sparkle;
    a.look_x = 0.6 + 0.3 * push;
    a.look_y = 0.9;
    a.head_tilt = 8;
    a.mouth = Mouth::Open;
    a.mouth_open = 0.3 + 0.2 * chew(u, 6);
    a.tail = 12 * wave(u, 4);
    a.skirt_flare = 0.6;
    Pose out = blend(a, w);
    plant_feet(out);
    const double dir = std::cos(2 * M_PI * u * 2.5);
    return make(out, {}, {}, [u, w, dir](QPainter& g, const Skeleton& sk) {
        const QPointF car(sk.hand_r.x() + 8, FEET_Y - 2);
        g.save();
        g.setOpacity(w);
        props::toy_car(g, car, u * 8);
        g.restore();
        g.setPen(QPen(with_alpha(palette::OUTLINE, 0.5 * w * std::abs(dir)), 2, Qt::SolidLine,
                      Qt::RoundCap));
        for (int i = 0; i < 3; ++i) {
            const double x = car.x() - (dir > 0 ? 30 : -30);
            g.drawLine(QPointF(x, car.y() - 6 - i * 5),
                       QPointF(x - (dir > 0 ? 10 : -10), car.y() - 6 - i * 5));
        }
    });
}

Scene whale_bubbles(const FrameTime& t) {
    const double u = t.u, w = env(u, 0.12, 0.14);
    Pose a = base();
    const double blow = std::max(0.0, wave(u, 3, -0.1));
    a.mouth = Mouth::SmallO;
    a.mouth_open = 0.2 + 0.4 * blow;
    a.cheeks = 0.8 * (1 - blow);
    a.eyes = blow > 0.5 ? Eyes::Happy : Eyes::Open;
    a.hand_l = QPointF(-6, -70);
    a.hand_r = QPointF(10, -70);
    a.tail = 30 + 14 * wave(u, 3);
    a.tail_curl = 0.5 * wave(u, 3, 0.2);
    a.head_tilt = -4;
    a.blush = 0.6;
    return make(
        blend(a, w),
        [u, w](QPainter& g, const Skeleton& sk) {
            // Bubbles also rise from the whale tail behind her.
            for (int i = 0; i < 6; ++i) {
                const double ph = std::fmod(u * 2 + i / 6.0, 1.0);
                const QPointF c =
                    sk.body_point(QPointF(-70 + 10 * std::sin(i * 2.3 + ph * 6), -90 - 110 * ph));
                draw_bubble(g, c, 4 + 2 * (i % 3) + 4 * ph, w * bump(ph, 0, 1));
            }
        },
        {},
        [u, w](QPainter& g, const Skeleton& sk) {
            for (int i = 0; i < 9; ++i) {
                const double start = 0.1 + i * 0.08;
                const double ph = clamp01((u - start) / 0.4);
                if (ph <= 0 || ph >= 1) {
                    continue;
                }
                const QPointF c = sk.head_point(
                    QPointF(30 + 90 * ph + 8 * std::sin(ph * 8 + i), 30 - 110 * ph - i % 3 * 10));
                draw_bubble(g, c, 3 + 9 * ph * (0.6 + 0.4 * ((i * 7) % 3)),
                            w * bump(ph, 0, 1) * 1.2);
            }
        });
}

Scene jump_grab(const FrameTime& t) {
    const double u = t.u, w = env(u, 0.1, 0.12);
    const double look = seg(u, 0.05, 0.2);
    const double crouch = bump(u, 0.24, 0.38) + bump(u, 0.62, 0.74) * 0.7;
    const double air = clamp01((u - 0.34) / 0.3);
    const double h = (u > 0.34 && u < 0.64) ? 4 * air * (1 - air) : 0;
    const double broken = seg(u, 0.47, 0.5);
    const double joy = seg(u, 0.66, 0.74);
    Pose a = base();
    a.y = -64 * h;
    a.squash = 0.12 * crouch - 0.08 * h;
    a.look_y = -1 * look * (1 - joy);
    a.head_tilt = -8 * look * (1 - joy);
    a.hand_r = mix(mix(a.hand_r, QPointF(34, -94), look), QPointF(30, -214),
                   seg(u, 0.34, 0.46) * (1 - seg(u, 0.56, 0.66)));
    a.hand_r = mix(a.hand_r, QPointF(44, -136), joy);
    a.hand_open_r = 1 - broken + joy;
    a.hand_l = mix(a.hand_l, QPointF(-36, -90), h);
    a.foot_l = mix(a.foot_l, QPointF(-12, -8), h);
    a.foot_r = mix(a.foot_r, QPointF(12, -10), h);
    a.eyes = joy > 0.5 ? Eyes::Happy : (look > 0.5 ? Eyes::Sparkle : Eyes::Open);
    a.mouth = h > 0.2 ? Mouth::Open : (joy > 0.5 ? Mouth::Grin : Mouth::SmallO);
    a.mouth_open = 0.6;
    a.skirt_flare = h;
    a.tail = 30 * h + 20 * joy;
    Pose out = blend(a, w);
    return make(out, {}, {}, [u, broken](QPainter& g, const Skeleton& sk) {
        const double appear = seg(u, 0.02, 0.16);
        if (broken < 1) {
            g.save();
            g.setOpacity(appear * (1 - broken));
            props::crystal_orb(g, QPointF(CENTRE_X + 34, 62 + 4 * wave(u, 3)), 15);
            g.restore();
        }
        props::shards(g, QPointF(CENTRE_X + 34, 62), 10 + 40 * seg(u, 0.48, 0.7),
                      bump(u, 0.47, 0.76) * 1.2);
        (void)sk;
    });
}

Scene spin_show(const FrameTime& t) {
    const double u = t.u, w = env(u, 0.1, 0.12);
    const double turn = seg(u, 0.14, 0.84);
    Pose a = base();
    a.hand_l = QPointF(-38, -84);
    a.hand_r = QPointF(40, -86);
    a.hand_open_l = a.hand_open_r = 0.8;
    a.skirt_flare = 1.2 * bump(turn, 0, 1) + 0.2;
    a.eyes = Eyes::Happy;
    a.mouth = Mouth::Grin;
    a.mouth_open = 0.5;
    a.blush = 0.7;
    a.y = -4 * bump(turn, 0, 1);
    a.hair_swing = 8 * bump(turn, 0, 1);
    a.tail = 20 * bump(turn, 0, 1);
    Pose out = blend(a, w);
    out.spin = 360 * turn;
    return make(out, {}, {}, [u, turn](QPainter& g, const Skeleton&) {
        for (int i = 0; i < 6; ++i) {
            const double ang = 2 * M_PI * (i / 6.0 + turn);
            const QPointF c(CENTRE_X + 70 * std::cos(ang), FEET_Y - 90 + 20 * std::sin(ang));
            draw_sparkle(g, c, 7, i % 2 ? QColor(255, 214, 90) : QColor(150, 210, 255),
                         bump(u, 0.12, 0.9) * (std::sin(ang) > -0.3 ? 1 : 0.3));
        }
    });
}

Scene gaming_rage(const FrameTime& t) {
    const double u = t.u, w = env(u, 0.1, 0.1);
    const double play = seg(u, 0.08, 0.16) * (1 - seg(u, 0.5, 0.54));
    const double shock = bump(u, 0.5, 0.62);
    const double rage = seg(u, 0.58, 0.64) * (1 - seg(u, 0.84, 0.92));
    Pose a = base();
    const QPointF mash(1.5 * wave(u, 17), 2 * wave(u, 13));
    a.hand_l = mix(QPointF(-14, -70) + mash, QPointF(-20, -192 - 10 * std::abs(wave(u, 6))), rage);
    a.hand_r = mix(QPointF(20, -70) - mash, QPointF(26, -192 - 10 * std::abs(wave(u, 6))), rage);
    a.eyes = rage > 0.3 ? Eyes::Angry : (shock > 0.4 ? Eyes::Wide : Eyes::Focused);
    a.look_y = 0.5 * play;
    a.brow = 0.7 * play + rage;
    a.mouth = rage > 0.3 ? Mouth::Open : (shock > 0.4 ? Mouth::SmallO : Mouth::Wavy);
    a.mouth_open = 0.9;
    a.lean = 4 * play;
    a.hair_frizz = 0.5 * rage;
    a.foot_l = a.foot_l + QPointF(0, -10 * rage * std::max(0.0, wave(u, 6)));
    a.foot_r = a.foot_r + QPointF(0, -10 * rage * std::max(0.0, wave(u, 6, 0.5)));
    a.tail = 10 * wave(u, 8) * play + rage * (20 + 20 * wave(u, 6));
    a.blush = 0.5 + 0.4 * rage;
    const Pose out = blend(a, w);
    return make(
        out, {},
        [w, u, rage](QPainter& g, const Skeleton& sk) {
            g.setOpacity(w);
            props::game_controller(g, (sk.hand_l + sk.hand_r) / 2 + QPointF(0, -2),
                                   -8 * rage * wave(u, 6), 0);
        },
        [u, rage, shock, play](QPainter& g, const Skeleton& sk) {
            draw_anger_mark(g, sk.head_point(QPointF(-50, -48)), 16, rage);
            draw_anger_mark(g, sk.head_point(QPointF(56, -56)), 12,
                            rage * (0.5 + 0.5 * wave(u, 5)));
            for (int i = 0; i < 2; ++i) {
                const double ph = std::fmod(u * 4 + i * 0.5, 1.0);
                draw_puff(g, sk.head_point(QPointF(-40 + 80 * i, -66 - 30 * ph)), 6 + 6 * ph,
                          QColor(235, 235, 240), rage * bump(ph, 0, 1));
            }
            draw_exclaim(g, sk.head_point(QPointF(70, -56)), 15, shock * 1.4);
            draw_motion_lines(g, (sk.hand_l + sk.hand_r) / 2, 22, -90, 3, play * 0.8);
        });
}

Scene tail_slap(const FrameTime& t) {
    const double u = t.u, w = env(u, 0.08, 0.12);
    // Raise, slam onto the floor, recover; twice.
    auto slap = [&](double s0) {
        return 60 * seg(u, s0, s0 + 0.14) - 130 * seg(u, s0 + 0.16, s0 + 0.2) +
               70 * seg(u, s0 + 0.24, s0 + 0.32);
    };
    const double tail = slap(0.06) + slap(0.42);
    const double hit1 = bump(u, 0.26, 0.36), hit2 = bump(u, 0.62, 0.72);
    const double hit = std::max(hit1, hit2);
    Pose a = base();
    a.tail = a.tail + tail;
    a.tail_curl = -0.4 * hit;
    a.lean = 5 * hit - 3 * clamp01(tail / 60);
    a.y = 2 * hit * wave(u, 20);
    a.eyes = hit > 0.2 ? Eyes::Happy : Eyes::Focused;
    a.brow = hit > 0.2 ? 0 : 0.5;
    a.mouth = hit > 0.2 ? Mouth::Grin : Mouth::Pout;
    a.mouth_open = 0.6;
    a.hand_l = QPointF(-24, -66);
    a.hand_r = mix(a.hand_r, QPointF(40, -128), seg(u, 0.76, 0.82));
    a.hand_open_r = seg(u, 0.76, 0.82);
    a.face_turn = -0.4 * (1 - seg(u, 0.74, 0.8));
    a.look_x = -0.8 * (1 - seg(u, 0.74, 0.8));
    const Pose out = blend(a, w);
    return make(out, {}, {}, [hit1, hit2](QPainter& g, const Skeleton&) {
        for (const double hit : {hit1, hit2}) {
            const QPointF at(CENTRE_X - 86, FEET_Y - 4);
            draw_puff(g, at + QPointF(-12, -2 * hit), 6 + 8 * hit, QColor(240, 236, 228), hit);
            draw_puff(g, at + QPointF(12, -3 * hit), 5 + 7 * hit, QColor(240, 236, 228), hit);
            draw_motion_lines(g, at + QPointF(0, -4), 18 + 10 * hit, -90, 5, hit);
        }
    });
}

Scene water_gun(const FrameTime& t) {
    const double u = t.u, w = env(u, 0.12, 0.14);
    const double s1 = bump(u, 0.22, 0.46), s2 = bump(u, 0.54, 0.78);
    const double squirt = std::max(s1, s2);
    Pose a = base();
    a.hand_r = QPointF(38, -94);
    a.hand_l = QPointF(22, -88);
    a.lean = -2 * squirt;
    a.eyes = Eyes::Wink;
    a.mouth = Mouth::Grin;
    a.mouth_open = 0.5;
    a.face_turn = 0.4;
    a.look_x = 1;
    a.tail = 20 + 10 * wave(u, 4);
    a.blush = 0.6;
    const Pose out = blend(a, w);
    return make(out, {}, {}, [u, w, s1, s2](QPainter& g, const Skeleton& sk) {
        g.save();
        g.setOpacity(w);
        props::water_gun(g, sk.hand_r + QPointF(-2, 2), -8);
        g.restore();
        const QPointF muzzle = sk.hand_r + QPointF(34, -8);
        for (const double s : {s1, s2}) {
            if (s <= 0.01) {
                continue;
            }
            // A droplet stream arcing down to the right.
            for (int i = 0; i < 12; ++i) {
                const double d = i / 11.0 * s;
                const QPointF q = muzzle + QPointF(180 * d, -30 * d + 110 * d * d);
                fill_outlined(g, ellipse_path(q, 3.2 - d, 2.6), QColor(140, 210, 255, 230), 1);
            }
            props::water_drops(g, muzzle + QPointF(180 * s, -30 * s + 110 * s * s), 12 * s, s);
        }
        (void)u;
    });
}

Scene violin(const FrameTime& t) {
    const double u = t.u, w = env(u, 0.14, 0.12);
    const double bow = wave(u, 4);
    Pose a = base();
    a.hand_l = QPointF(-46, -122);
    a.hand_r = QPointF(22 + 22 * bow, -90 - 4 * bow);
    a.head_tilt = -12;
    a.face_turn = -0.2;
    a.eyes = Eyes::Closed;
    a.mouth = Mouth::Smile;
    a.blush = 0.7;
    a.lean = 3 * wave(u, 2);
    a.hair_swing = -3 * wave(u, 2);
    a.tail = 10 * wave(u, 2, 0.2);
    const Pose out = blend(a, w);
    return make(
        out, {},
        [w](QPainter& g, const Skeleton& sk) {
            g.setOpacity(w);
            props::violin(g, sk.body_point(QPointF(-16, -98)), -62);
        },
        [u, w](QPainter& g, const Skeleton& sk) {
            g.save();
            g.setOpacity(w);
            props::violin_bow(g, sk.hand_r, 186);
            g.restore();
            static const QColor colours[] = {QColor(255, 150, 190), QColor(120, 190, 255),
                                             QColor(255, 210, 100)};
            for (int i = 0; i < 5; ++i) {
                const double ph = clamp01((u - 0.14 - i * 0.13) / 0.3);
                draw_note(
                    g, sk.head_point(QPointF(-80 - 20 * ph, -10 - 60 * ph + 8 * std::sin(ph * 7))),
                    10, colours[i % 3], w * bump(ph, 0, 1) * 1.3, i % 2);
            }
        });
}

Scene blue_whale(const FrameTime& t) {
    const double u = t.u, w = env(u, 0.08, 0.1);
    const double rise = seg(u, 0.08, 0.36) * (1 - seg(u, 0.74, 0.94));
    const double wave_hi = seg(u, 0.42, 0.5) * (1 - seg(u, 0.66, 0.72));
    Pose a = base();
    a.face_turn = -0.5 * rise;
    a.look_y = -1;
    a.look_x = -0.4;
    a.head_tilt = -6 * rise;
    a.eyes = Eyes::Sparkle;
    a.mouth = Mouth::Open;
    a.mouth_open = 0.5;
    a.hand_l = mix(QPointF(-6, -88), QPointF(-44, -140 + 8 * wave(u, 6)), wave_hi);
    a.hand_r = mix(QPointF(10, -88), QPointF(46, -144 - 8 * wave(u, 6)), wave_hi);
    a.hand_open_l = a.hand_open_r = wave_hi;
    a.blush = 0.8;
    a.tail = 20 + 20 * wave(u, 4) * rise;
    return make(
        blend(a, w),
        [u, rise](QPainter& g, const Skeleton&) {
            g.save();
            g.setOpacity(rise);
            props::blue_whale(g, QPointF(CENTRE_X - 10, 210 - 70 * rise), 0.95, wave(u, 2), true);
            g.restore();
            // Spout from the blowhole.
            const double spout = bump(u, 0.4, 0.7);
            const QPointF hole(CENTRE_X + 40, 210 - 70 * rise - 50);
            for (int i = 0; i < 7; ++i) {
                const double a = -M_PI / 2 + (i - 3) * 0.25;
                const QPointF q =
                    hole + QPointF(std::cos(a), std::sin(a)) * (30 * spout + 6 * (i % 2));
                fill_outlined(g, ellipse_path(q, 4, 5), QColor(170, 220, 255, 220), 1.1);
            }
            for (int i = 0; i < 8; ++i) {
                const double ph = std::fmod(u * 1.5 + i / 8.0, 1.0);
                draw_bubble(g, QPointF(CENTRE_X - 200 + i * 56, 250 - 160 * ph), 4 + (i % 3) * 2,
                            rise * bump(ph, 0, 1));
            }
        },
        {},
        [rise](QPainter& g, const Skeleton& sk) {
            draw_sparkle(g, sk.head_point(QPointF(-80, -40)), 10, QColor(255, 255, 255), rise);
            draw_sparkle(g, sk.head_point(QPointF(80, -60)), 8, QColor(150, 210, 255), rise);
        });
}

}  // namespace

void add_acts_play(std::vector<AnimationSpec>& out) {
    out.push_back({"原地专心玩魔方", "random", 84, false, false, rubik, {}});
    out.push_back({"原地蹲下玩玩具汽车", "random", 84, false, false, toy_car, {}});
    out.push_back({"鲸鱼吐泡泡特效", "random", 84, false, false, whale_bubbles, {}});
    out.push_back({"原地跳跃抓碎头顶物品", "random", 72, false, false, jump_grab, {}});
    out.push_back({"小幅度原地 360 度旋转展示", "random", 60, false, false, spin_show, {}});
    out.push_back({"玩游戏气急败坏", "random", 96, false, false, gaming_rage, {}});
    out.push_back({"用鲸鱼尾巴拍打地面", "random", 72, false, false, tail_slap, {}});
    out.push_back({"玩水枪", "random", 72, false, false, water_gun, {}});
    out.push_back({"小提琴演奏", "random", 96, false, false, violin, {}});
    out.push_back({"蓝鲸现世", "random", 96, false, false, blue_whale, {}});
    add_acts_dance(out);
}

}  // namespace chargen
