#include "pet/island/island_motion.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "pet/island/row_layout.h"

namespace pet::island {

std::pair<double, double> spring_step(double value, double velocity, double target, double dt,
                                      double stiffness, double damping) {
    dt = std::clamp(dt, 0.0, 0.05);
    const double acceleration = (target - value) * stiffness - velocity * damping;
    velocity += acceleration * dt;
    value += velocity * dt;
    return {value, velocity};
}

double event_impulse(const std::string& kind) {
    if (kind == "reply") {
        return 5.0;
    }
    if (kind == "balance") {
        return 3.5;
    }
    if (kind == "tier") {
        return 4.0;
    }
    return 3.0;
}

void IslandMotion::bounce(double impulse) {
    kick_y_ = 1.5 + std::min(impulse, 5.0);
    kick_vy_ = 0;
    squish_v_ -= impulse * 0.14;
    scale_v_ += impulse * 0.06;
}

void IslandMotion::notify_event(const std::string& kind, double now_s) {
    bounce(event_impulse(kind));
    if (kind == "reply") {
        breathe_until_ = now_s + BREATHE_AFTER_EVENT_S;
    }
}

void IslandMotion::bump(double strength, double dir_x, double dir_y) {
    strength = std::isnan(strength) ? 0.2 : std::clamp(strength, 0.2, 3.0);
    if (!std::isfinite(dir_x)) {
        dir_x = 0;
    }
    if (!std::isfinite(dir_y)) {
        dir_y = 0;
    }
    squish_v_ = std::clamp(squish_v_ - 1.15 * strength, -SQUISH_V_MAX, SQUISH_V_MAX);
    kick_vx_ = std::clamp(kick_vx_ + dir_x * 110.0 * strength, -KICK_V_MAX, KICK_V_MAX);
    kick_vy_ = std::clamp(kick_vy_ + dir_y * 110.0 * strength, -KICK_V_MAX, KICK_V_MAX);
    tilt_v_ =
        std::clamp(tilt_v_ + 13.0 * strength * (dir_x >= 0 ? 1.0 : -1.0), -TILT_V_MAX, TILT_V_MAX);
    wobble_left_ = BUMP_ANIM_MAX_S;
}

void IslandMotion::settle_wobble() {
    kick_x_ = kick_vx_ = kick_y_ = kick_vy_ = 0;
    tilt_ = tilt_v_ = 0;
    squish_ = 1.0;
    squish_v_ = 0;
}

void IslandMotion::step(double dt, double scale_target) {
    if (wobble_left_ > 0) {
        wobble_left_ = std::max(0.0, wobble_left_ - dt);
        if (wobble_left_ == 0) {
            settle_wobble();
        }
    }
    std::tie(kick_x_, kick_vx_) = spring_step(kick_x_, kick_vx_, 0.0, dt);
    std::tie(kick_y_, kick_vy_) = spring_step(kick_y_, kick_vy_, 0.0, dt);
    std::tie(scale_, scale_v_) =
        spring_step(scale_, scale_v_, scale_target, dt, SCALE_STIFFNESS, SCALE_DAMPING);
    scale_ = std::clamp(scale_, SCALE_MIN, SCALE_MAX);
    std::tie(tilt_, tilt_v_) = spring_step(tilt_, tilt_v_, 0.0, dt, TILT_STIFFNESS, TILT_DAMPING);
    tilt_ = std::clamp(tilt_, -TILT_MAX_DEG, TILT_MAX_DEG);
    std::tie(squish_, squish_v_) =
        spring_step(squish_, squish_v_, 1.0, dt, SQUISH_STIFFNESS, SQUISH_DAMPING);
    squish_ = std::clamp(squish_, SQUISH_MIN, SQUISH_MAX);
    kick_x_ = std::clamp(kick_x_, -KICK_MAX_PX, KICK_MAX_PX);
    kick_y_ = std::clamp(kick_y_, -KICK_MAX_PX, KICK_MAX_PX);
}

bool IslandMotion::moving(double now_s, double scale_target) const {
    const auto out = [](double value, double target, double band, double velocity,
                        double velocity_band) {
        return std::abs(value - target) > band || std::abs(velocity) > velocity_band;
    };
    return out(kick_x_, 0, 0.3, kick_vx_, 5.0) || out(kick_y_, 0, 0.3, kick_vy_, 5.0) ||
           out(scale_, scale_target, 0.001 * scale_target, scale_v_, 0.005) ||
           out(tilt_, 0, 0.05, tilt_v_, 3.0) || out(squish_, 1.0, 0.01, squish_v_, 0.06) ||
           breathing(now_s);
}

void IslandMotion::come_to_rest(double scale_target) {
    settle_wobble();
    scale_ = scale_target;
    scale_v_ = 0;
    wobble_left_ = 0;
}

void IslandMotion::finish() {
    settle_wobble();
    scale_ = 1.0;
    scale_v_ = 0;
    breathe_until_ = 0;
    wobble_left_ = 0;
}

int IslandMotion::breathing_offset(double now_s) const {
    if (!breathing(now_s)) {
        return 0;
    }
    return round_half_even(1.5 * std::sin(2.6 * now_s));
}

}  // namespace pet::island
