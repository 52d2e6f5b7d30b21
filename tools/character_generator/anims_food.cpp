// Eating acts: snacks, meals, tokens, ice cream.
#include "act_kit.h"

namespace chargen {

namespace {

using namespace act;

// Hand path of repeated bites: from `rest` to the mouth and back, `bites`
// times inside [a, b]; returns 0..1 closeness to the mouth.
double bite_cycle(double u, double a, double b, int bites) {
    if (u <= a || u >= b) {
        return 0;
    }
    const double ph = (u - a) / (b - a) * bites;
    const double f = ph - std::floor(ph);
    return ease(bump(f, 0.0, 0.6) * 1.2 > 1 ? 1 : bump(f, 0.0, 0.6) * 1.2);
}

// Jaw and cheeks after bites.
void chewing(Pose& a, double u, double near_mouth, double rate) {
    a.mouth = near_mouth > 0.7 ? Mouth::Open : Mouth::Chew;
    a.mouth_open = near_mouth > 0.7 ? 0.7 : chew(u, rate);
    a.cheeks = near_mouth > 0.7 ? 0 : 0.35 + 0.25 * chew(u, rate);
}

Scene caught_snacking(const FrameTime& t) {
    const double u = t.u, w = env(u, 0.08, 0.1);
    const double sneak = seg(u, 0.05, 0.12) * (1 - seg(u, 0.5, 0.52));
    const double caught = seg(u, 0.5, 0.54) * (1 - seg(u, 0.86, 0.94));
    const double hide = seg(u, 0.58, 0.66);
    const double to_mouth = bite_cycle(u, 0.12, 0.5, 2);
    Pose a = base();
    a.hand_r = mix(QPointF(24, -84), AT_MOUTH_R, to_mouth);
    a.hand_r = mix(a.hand_r, QPointF(-26, -56), hide);
    a.squash = 0.05 * sneak;
    a.lean = 5 * sneak;
    a.head_tilt = 6 * sneak;
    a.look_x = -1 * sneak;
    a.eyes = caught > 0.3 ? (hide > 0.6 ? Eyes::Happy : Eyes::Wide) : Eyes::Focused;
    chewing(a, u, to_mouth, 9);
    if (caught > 0.3) {
        a.mouth = hide > 0.6 ? Mouth::Wavy : Mouth::SmallO;
        a.cheeks = 0.6 * (1 - hide);
    }
    a.hair_frizz = 0.5 * bump(u, 0.5, 0.6);
    a.y = -10 * bump(u, 0.5, 0.58);
    a.hand_l = mix(a.hand_l, QPointF(-40, -126), hide * caught);
    a.hand_open_l = hide * caught;
    a.blush = 0.5 + 0.5 * caught;
    a.tail = 8 * wave(u, 6) * sneak + 40 * bump(u, 0.5, 0.62);
    const Pose out = blend(a, w);
    return make(out, {}, {}, [u, w, hide, caught](QPainter& g, const Skeleton& sk) {
        if (hide < 0.5) {
            g.save();
            g.setOpacity(w * (1 - hide * 2));
            props::cookie(g, sk.hand_r + QPointF(4, -6), 9,
                          seg(u, 0.18, 0.22) * 0.6 + seg(u, 0.37, 0.41) * 0.4);
            g.restore();
        }
        draw_exclaim(g, sk.head_point(QPointF(72, -60)), 17, bump(u, 0.5, 0.68) * 1.5);
        draw_sweat(g, sk.head_point(QPointF(-60, -16)), 8, caught);
        draw_sweat(g, sk.head_point(QPointF(-66, 10)), 5, caught * hide);
    });
}

Scene plain_rice(const FrameTime& t) {
    const double u = t.u, w = env(u, 0.12, 0.12);
    const double to_mouth = bite_cycle(u, 0.14, 0.8, 3);
    Pose a = base();
    a.hand_l = QPointF(-12, -80);
    a.hand_r = mix(QPointF(30, -84), AT_MOUTH_R + QPointF(26, 12), to_mouth);
    chewing(a, u, to_mouth, 10);
    a.eyes = to_mouth > 0.5 ? Eyes::Open : Eyes::Closed;
    a.look_y = 0.5;
    a.blush = 0.6;
    a.head_tilt = 4 * wave(u, 3);
    a.tail = 6 * wave(u, 3);
    const Pose out = blend(a, w);
    const double fill = 1 - 0.7 * seg(u, 0.14, 0.8);
    return make(
        out, {},
        [w, fill](QPainter& g, const Skeleton& sk) {
            g.setOpacity(w);
            props::rice_bowl(g, sk.hand_l + QPointF(8, -6), fill);
        },
        [u, w, to_mouth](QPainter& g, const Skeleton& sk) {
            g.save();
            g.setOpacity(w);
            props::chopsticks(g, sk.hand_r, 160 + 40 * to_mouth, to_mouth > 0.1 && to_mouth < 0.95);
            g.restore();
            // A grain of rice stuck on her cheek.
            g.save();
            g.setOpacity(w * seg(u, 0.4, 0.45));
            fill_outlined(g, ellipse_path(sk.head_point(QPointF(40, 30)), 2.6, 1.8),
                          QColor(255, 255, 250), 1);
            g.restore();
        });
}

Scene big_snacks(const FrameTime& t) {
    const double u = t.u, w = env(u, 0.1, 0.12);
    const double to_mouth = bite_cycle(u, 0.12, 0.84, 4);
    Pose a = base();
    a.hand_l = QPointF(-22, -80);
    a.hand_r = mix(QPointF(-6, -96), AT_MOUTH_R + QPointF(0, 4), to_mouth);
    chewing(a, u, to_mouth, 12);
    if (to_mouth > 0.4 && to_mouth < 0.8) {
        a.mouth = Mouth::Grin;
    }
    a.mouth_open = std::max(a.mouth_open, 0.8 * to_mouth);
    a.eyes = Eyes::Happy;
    a.blush = 0.8;
    a.head_tilt = 5 * wave(u, 4);
    a.tail = 14 * wave(u, 4);
    const Pose out = blend(a, w);
    return make(
        out, {},
        [w](QPainter& g, const Skeleton& sk) {
            g.setOpacity(w);
            props::chips_bag(g, sk.hand_l + QPointF(4, -8), -10);
        },
        [u, w, to_mouth](QPainter& g, const Skeleton& sk) {
            g.save();
            g.setOpacity(w);
            if (to_mouth > 0.05 && to_mouth < 0.9) {
                props::chip(g, sk.hand_r + QPointF(3, -4), 30 * to_mouth, 1.2);
            }
            g.restore();
            // Crumbs falling after each bite.
            for (int i = 0; i < 6; ++i) {
                const double ph = std::fmod(u * 4 + i / 6.0, 1.0);
                const QPointF c =
                    sk.head_point(QPointF(16 + 12 * std::sin(i * 2.0), 50 + 120 * ph * ph));
                g.save();
                g.setOpacity(w * seg(u, 0.2, 0.25));
                props::chip(g, c, i * 40 + ph * 200, 0.35);
                g.restore();
            }
        });
}

Scene eat_tokens(const FrameTime& t) {
    const double u = t.u, w = env(u, 0.1, 0.12);
    Pose a = base();
    double near_mouth = 0;
    for (int i = 0; i < 3; ++i) {
        near_mouth = std::max(near_mouth, bump(u, 0.2 + i * 0.22, 0.34 + i * 0.22));
    }
    a.hand_r = mix(QPointF(40, -120), AT_MOUTH_R, ease(near_mouth));
    a.hand_open_r = 0.6 * (1 - near_mouth);
    a.hand_l = QPointF(-12, -74);
    chewing(a, u, near_mouth > 0.6 ? 1 : near_mouth, 12);
    a.eyes = Eyes::Sparkle;
    a.look_x = 0.8 * (1 - near_mouth);
    a.look_y = -0.6 * (1 - near_mouth);
    a.blush = 0.8;
    a.tail = 20 * wave(u, 4);
    const Pose out = blend(a, w);
    return make(out, {}, {}, [u, w](QPainter& g, const Skeleton& sk) {
        for (int i = 0; i < 3; ++i) {
            const double start = 0.06 + i * 0.22;
            const double fly = seg(u, start, start + 0.14);
            const double eaten = seg(u, start + 0.2, start + 0.24);
            if (u < start || eaten >= 1) {
                continue;
            }
            const QPointF from(CENTRE_X + 200, 60 + 30 * i);
            const QPointF to = sk.hand_r + QPointF(4, -10);
            const QPointF c =
                fly < 1 ? from + (to - from) * fly + QPointF(0, -40 * bump(fly, 0, 1)) : to;
            g.save();
            g.setOpacity(w * (1 - eaten));
            props::token_coin(g, c, 9 * (1 - 0.5 * eaten), 0.6 + 0.4 * wave(u, 6));
            g.restore();
            draw_sparkle(g, sk.head_point(QPointF(60, 10)), 8, QColor(140, 220, 255),
                         bump(u, start + 0.22, start + 0.3));
        }
    });
}

Scene breakfast(const FrameTime& t) {
    const double u = t.u, w = env(u, 0.1, 0.12);
    const double bite = bite_cycle(u, 0.12, 0.5, 2);
    const double sip = bump(u, 0.56, 0.8);
    Pose a = base();
    a.hand_r = mix(QPointF(26, -90), AT_MOUTH_R + QPointF(2, 2), bite);
    a.hand_l = mix(QPointF(-24, -80), QPointF(2, -106), ease(std::min(1.0, sip * 1.4)));
    chewing(a, u, bite, 10);
    if (sip > 0.3) {
        a.mouth = Mouth::SmallO;
        a.cheeks = 0;
        a.head_tilt = -8 * sip;
    }
    a.eyes = sip > 0.3 ? Eyes::Closed : Eyes::Happy;
    a.blush = 0.7;
    a.tail = 10 * wave(u, 3);
    const Pose out = blend(a, w);
    return make(out, {}, {}, [u, w, sip](QPainter& g, const Skeleton& sk) {
        g.save();
        g.setOpacity(w);
        props::toast(g, sk.hand_r + QPointF(6, -10), 10,
                     seg(u, 0.2, 0.24) * 0.6 + seg(u, 0.39, 0.43) * 0.4);
        props::milk_glass(g, sk.hand_l + QPointF(0, -8), 0.8 - 0.5 * seg(u, 0.6, 0.78));
        g.restore();
        // Milk moustache after the sip.
        g.save();
        g.setOpacity(w * seg(u, 0.78, 0.82));
        fill_outlined(g, ellipse_path(sk.head_point(QPointF(8, 26)), 8, 2.6), QColor(255, 255, 255),
                      1.1);
        g.restore();
        (void)sip;
    });
}

Scene lunch(const FrameTime& t) {
    const double u = t.u, w = env(u, 0.1, 0.12);
    const double to_mouth = bite_cycle(u, 0.16, 0.8, 3);
    Pose a = base();
    a.hand_l = QPointF(-8, -78);
    a.hand_r = mix(QPointF(30, -84), AT_MOUTH_R + QPointF(26, 12), to_mouth);
    chewing(a, u, to_mouth, 10);
    a.eyes = to_mouth > 0.5 ? Eyes::Open : Eyes::Happy;
    a.look_y = 0.6 * (1 - to_mouth);
    a.blush = 0.8;
    a.tail = 12 * wave(u, 3);
    const Pose out = blend(a, w);
    return make(
        out, {},
        [w](QPainter& g, const Skeleton& sk) {
            g.setOpacity(w);
            props::bento(g, sk.hand_l + QPointF(14, -4));
        },
        [u, w, to_mouth](QPainter& g, const Skeleton& sk) {
            g.save();
            g.setOpacity(w);
            props::chopsticks(g, sk.hand_r, 160 + 40 * to_mouth, false);
            g.restore();
            draw_heart(g, sk.head_point(QPointF(70, -30 - 30 * std::fmod(u * 3, 1.0))), 7,
                       QColor(255, 130, 170),
                       w * bump(std::fmod(u * 3, 1.0), 0, 1) * (1 - to_mouth));
        });
}

Scene dinner(const FrameTime& t) {
    const double u = t.u, w = env(u, 0.1, 0.12);
    const double to_mouth = bite_cycle(u, 0.2, 0.82, 3);
    const double blow = bump(u, 0.1, 0.22);
    Pose a = base();
    a.hand_l = QPointF(-10, -76);
    a.hand_r = mix(QPointF(30, -86), AT_MOUTH_R + QPointF(26, 12), to_mouth);
    chewing(a, u, to_mouth, 10);
    if (blow > 0.2) {
        a.mouth = Mouth::SmallO;
        a.cheeks = 0.6;
    }
    a.eyes = to_mouth > 0.3 ? Eyes::Closed : Eyes::Happy;
    a.blush = 0.8;
    a.tail = 12 * wave(u, 3);
    const Pose out = blend(a, w);
    return make(
        out, {},
        [u, w](QPainter& g, const Skeleton& sk) {
            g.setOpacity(w);
            props::ramen_bowl(g, sk.hand_l + QPointF(14, -2), u * 3);
        },
        [u, w, to_mouth, blow](QPainter& g, const Skeleton& sk) {
            g.save();
            g.setOpacity(w);
            props::chopsticks(g, sk.hand_r, 160 + 40 * to_mouth, false);
            // Noodles hanging from the chopsticks.
            if (to_mouth > 0.1) {
                const double ang = (160 + 40 * to_mouth) * M_PI / 180;
                const QPointF tip = sk.hand_r + QPointF(std::cos(ang), std::sin(ang)) * 34;
                g.setPen(QPen(QColor(250, 220, 140), 2, Qt::SolidLine, Qt::RoundCap));
                for (int i = 0; i < 3; ++i) {
                    g.drawLine(tip + QPointF(i * 2, 0),
                               tip + QPointF(i * 2 - 2, 14 * (1 - to_mouth) + 4));
                }
            }
            g.restore();
            for (int i = 0; i < 3; ++i) {
                draw_puff(g, sk.head_point(QPointF(56 + i * 10, 30 - i * 3)), 3 + 2 * i,
                          QColor(240, 245, 255), blow);
            }
            (void)u;
        });
}

Scene ice_cream(const FrameTime& t) {
    const double u = t.u, w = env(u, 0.1, 0.1);
    const double melt = seg(u, 0.1, 0.6);
    const double panic = seg(u, 0.5, 0.56) * (1 - seg(u, 0.78, 0.84));
    const double gulp = seg(u, 0.78, 0.86);
    const double lick =
        std::max(bump(u, 0.12, 0.24), bump(u, 0.3, 0.42)) + panic * std::max(0.0, wave(u, 14));
    Pose a = base();
    a.hand_r =
        mix(QPointF(24, -98), AT_MOUTH_R + QPointF(10, 10), std::min(1.0, lick * 0.7 + gulp));
    a.hand_l = mix(a.hand_l, QPointF(26, -80), panic);
    a.head_tilt = 6 * lick;
    a.mouth = gulp > 0.5 ? Mouth::Chew
                         : (lick > 0.3 ? Mouth::Open : (panic > 0.3 ? Mouth::Wavy : Mouth::Cat));
    a.mouth_open = gulp > 0.5 ? chew(u, 10) : 0.6;
    a.cheeks = gulp > 0.5 ? 0.8 * (1 - seg(u, 0.9, 0.97)) : 0;
    a.eyes = gulp > 0.5 ? Eyes::Happy : (panic > 0.3 ? Eyes::Wide : Eyes::Happy);
    a.brow = -0.8 * panic;
    a.look_y = 0.6 * panic;
    a.blush = 0.7;
    a.tail = 10 * wave(u, 4) + 30 * panic;
    const Pose out = blend(a, w);
    return make(out, {}, {}, [u, w, melt, panic, gulp](QPainter& g, const Skeleton& sk) {
        g.save();
        g.setOpacity(w * (1 - gulp));
        props::ice_cream(g, sk.hand_r + QPointF(2, -8), 8, melt, seg(u, 0.14, 0.44));
        g.restore();
        // Drips falling to the floor once it starts to melt.
        const int drips = gulp > 0.5 ? 0 : static_cast<int>(melt * 3.5);
        for (int i = 0; i < drips; ++i) {
            const double ph = std::fmod(u * 3 + i / 3.0, 1.0);
            const QPointF from = sk.hand_r + QPointF(-4 + 6 * i, 10);
            const QPointF c = from + QPointF(0, (FEET_Y - from.y()) * ph * ph);
            g.save();
            g.setOpacity(w * (1 - ph * ph));
            fill_outlined(g, ellipse_path(c, 2.6, 3.4), QColor(150, 215, 250), 1.1);
            g.restore();
        }
        draw_sweat(g, sk.head_point(QPointF(-60, -14)), 8, panic);
        draw_exclaim(g, sk.head_point(QPointF(70, -56)), 14, bump(u, 0.5, 0.6) * 1.4);
    });
}

}  // namespace

void add_acts_food(std::vector<AnimationSpec>& out) {
    out.push_back({"偷吃零食被抓住", "random", 96, false, false, caught_snacking, {}});
    out.push_back({"吃白饭", "random", 84, false, false, plain_rice, {}});
    out.push_back({"大口吃零食", "random", 84, false, false, big_snacks, {}});
    out.push_back({"吃Token", "random", 84, false, false, eat_tokens, {}});
    out.push_back({"吃早餐", "random", 84, false, false, breakfast, {}});
    out.push_back({"吃午餐", "random", 84, false, false, lunch, {}});
    out.push_back({"吃晚餐", "random", 96, false, false, dinner, {}});
    out.push_back({"吃冰淇淋融化", "random", 96, false, false, ice_cream, {}});
}

}  // namespace chargen
