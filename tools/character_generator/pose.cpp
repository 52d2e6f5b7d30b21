#include "pose.h"

#include <algorithm>
#include <cmath>

namespace chargen {

double mix(double a, double b, double w) {
    return a + (b - a) * w;
}

QPointF mix(QPointF a, QPointF b, double w) {
    return a + (b - a) * w;
}

Pose mix(const Pose& a, const Pose& b, double w) {
    Pose p;
    p.x = mix(a.x, b.x, w);
    p.y = mix(a.y, b.y, w);
    p.lean = mix(a.lean, b.lean, w);
    p.squash = mix(a.squash, b.squash, w);
    p.spin = mix(a.spin, b.spin, w);
    p.head_tilt = mix(a.head_tilt, b.head_tilt, w);
    p.head_dy = mix(a.head_dy, b.head_dy, w);
    p.face_turn = mix(a.face_turn, b.face_turn, w);
    p.look_x = mix(a.look_x, b.look_x, w);
    p.look_y = mix(a.look_y, b.look_y, w);
    p.eye_open = mix(a.eye_open, b.eye_open, w);
    p.eyes = w < 0.5 ? a.eyes : b.eyes;
    p.mouth = w < 0.5 ? a.mouth : b.mouth;
    p.mouth_open = mix(a.mouth_open, b.mouth_open, w);
    p.blush = mix(a.blush, b.blush, w);
    p.brow = mix(a.brow, b.brow, w);
    p.cheeks = mix(a.cheeks, b.cheeks, w);
    p.hair_frizz = mix(a.hair_frizz, b.hair_frizz, w);
    p.hand_l = mix(a.hand_l, b.hand_l, w);
    p.hand_r = mix(a.hand_r, b.hand_r, w);
    p.foot_l = mix(a.foot_l, b.foot_l, w);
    p.foot_r = mix(a.foot_r, b.foot_r, w);
    p.hand_open_l = mix(a.hand_open_l, b.hand_open_l, w);
    p.hand_open_r = mix(a.hand_open_r, b.hand_open_r, w);
    p.tail = mix(a.tail, b.tail, w);
    p.tail_curl = mix(a.tail_curl, b.tail_curl, w);
    p.skirt_flare = mix(a.skirt_flare, b.skirt_flare, w);
    p.hair_swing = mix(a.hair_swing, b.hair_swing, w);
    p.outfit_hue = mix(a.outfit_hue, b.outfit_hue, w);
    return p;
}

const Pose& rest_pose() {
    static const Pose pose;
    return pose;
}

double clamp01(double v) {
    return std::clamp(v, 0.0, 1.0);
}

double ease(double v) {
    v = clamp01(v);
    return v * v * (3.0 - 2.0 * v);
}

double seg(double u, double a, double b) {
    if (b <= a) {
        return u >= b ? 1.0 : 0.0;
    }
    return ease((u - a) / (b - a));
}

double env(double u, double in, double out) {
    return seg(u, 0.0, in) * (1.0 - seg(u, 1.0 - out, 1.0));
}

double bump(double u, double a, double b) {
    if (u <= a || u >= b) {
        return 0.0;
    }
    return std::sin(M_PI * (u - a) / (b - a));
}

double wave(double u, double cycles, double phase) {
    return std::sin(2.0 * M_PI * (u * cycles + phase));
}

}  // namespace chargen
