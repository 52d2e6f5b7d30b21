// Shared vocabulary of the act scripts: the rest pose they blend from, a
// few body-space landmarks, and how to finish a scene.
#pragma once

#include <cmath>

#include "animation.h"
#include "paint.h"
#include "props.h"

namespace chargen::act {

// Body-space places the hands go to.
inline const QPointF AT_MOUTH_R{17, -112};
inline const QPointF AT_CHIN_R{16, -100};
inline const QPointF CHEST_L{-10, -82};
inline const QPointF CHEST_R{12, -82};
inline const QPointF HEAD_TOP{3, -200};

inline Pose base() {
    return idle_pose(0);
}

// Keeps the feet on the ground line whatever the body's drop and squash.
inline void plant_feet(Pose& p) {
    const double sy = 1 - p.squash;
    p.foot_l.setY(-p.y / sy);
    p.foot_r.setY(-p.y / sy);
}

// Blends the action pose in and out of the rest pose.
inline Pose blend(const Pose& action, double w) {
    return mix(base(), action, w);
}

inline Scene make(const Pose& p, Layer back = {}, Layer mid = {}, Layer front = {}) {
    return Scene{p, std::move(back), std::move(mid), std::move(front)};
}

// Repeating chew: 0..1 jaw movement, `rate` chews per clip.
inline double chew(double u, double rate) {
    return 0.5 + 0.5 * std::sin(2 * M_PI * u * rate);
}

// Deterministic pseudo-random numbers for scattered things (leaves, snow).
inline double hash01(int i, int salt = 0) {
    const double v = std::sin(i * 12.9898 + salt * 78.233) * 43758.5453;
    return v - std::floor(v);
}

}  // namespace chargen::act
