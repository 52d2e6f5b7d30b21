#include "pet/sprite/golden_spin.h"

#include <algorithm>
#include <cmath>

#include "pet/sprite/pet_sprite.h"
#include "pet/sprite/window_effects.h"

namespace pet::sprite {

int next_revolution_ms(int nominal_ms) {
    const double shorter = std::nearbyint(nominal_ms * GOLDEN_SPIN_ACCEL);
    return std::max(GOLDEN_SPIN_MIN_REV_MS, static_cast<int>(shorter));
}

GoldenSpinController::GoldenSpinController(std::function<void()> host_update,
                                           motion::MotionClock clock, QObject* parent)
    : QObject(parent),
      host_update_(std::move(host_update)),
      clock_(motion::clock_or_monotonic(std::move(clock))) {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(GOLDEN_SPIN_TICK_MS);
    connect(&timer_, &QTimer::timeout, this, &GoldenSpinController::update);
}

void GoldenSpinController::tell_host() {
    if (host_update_) {
        host_update_();
    }
}

void GoldenSpinController::start() {
    if (!active_) {
        begin(1, GOLDEN_SPIN_DURATION_MS);
    }
}

void GoldenSpinController::spin_direct() {
    if (!active_) {
        begin(1, GOLDEN_SPIN_DURATION_MS);
        return;
    }
    // The end angle stays: the running revolution completes from where it
    // is on the same curve, only faster; the queue keeps its pace.
    ++remaining_turns_;
    start_angle_ = angle_;
    revolution_ms_ = GOLDEN_SPIN_CLICK_RUSH_MS;
    revolution_start_ = now();
    tell_host();
}

void GoldenSpinController::arm_after_click() {
    pending_ = true;
}

void GoldenSpinController::consume_click_finished() {
    if (!pending_) {
        return;
    }
    pending_ = false;
    start();
}

void GoldenSpinController::cancel() {
    pending_ = false;
    if (!active_) {
        return;
    }
    reset_idle();
    tell_host();
}

void GoldenSpinController::begin(int turns, int duration_ms) {
    active_ = true;
    remaining_turns_ = std::max(1, turns);
    nominal_ms_ = std::max(GOLDEN_SPIN_MIN_REV_MS, duration_ms);
    revolution_ms_ = nominal_ms_;
    angle_ = 0.0;
    start_angle_ = 0.0;
    end_angle_ = GOLDEN_SPIN_END_ANGLE;
    revolution_start_ = now();
    timer_.start();
    tell_host();
}

void GoldenSpinController::reset_idle() {
    timer_.stop();
    active_ = false;
    angle_ = 0.0;
    remaining_turns_ = 0;
    nominal_ms_ = GOLDEN_SPIN_DURATION_MS;
    revolution_ms_ = GOLDEN_SPIN_DURATION_MS;
    start_angle_ = 0.0;
    end_angle_ = GOLDEN_SPIN_END_ANGLE;
}

void GoldenSpinController::update() {
    if (!active_) {
        return;
    }
    const double now = this->now();
    const double elapsed_ms = std::max(0.0, (now - revolution_start_) * 1000.0);
    const double p = motion::eased_progress(elapsed_ms, revolution_ms_, QEasingCurve::OutCubic);
    angle_ = motion::tween_value(start_angle_, end_angle_, p);
    if (p < 1.0) {
        tell_host();
        return;
    }
    if (remaining_turns_ > 1) {
        --remaining_turns_;
        nominal_ms_ = next_revolution_ms(nominal_ms_);
        start_angle_ = end_angle_;
        end_angle_ -= 360.0;
        revolution_ms_ = nominal_ms_;
        revolution_start_ = now;
    } else {
        reset_idle();
    }
    tell_host();
}

GoldenSpinSpriteHost::GoldenSpinSpriteHost(motion::MotionClock clock)
    : controller_([this] { update(); }, std::move(clock)) {}

void GoldenSpinSpriteHost::settle() {
    PetSprite* old = target_.data();
    target_.clear();
    controller_.cancel();
    if (old != nullptr) {
        old->set_throw_rotation(0.0);
    }
}

void GoldenSpinSpriteHost::set_target(PetSprite* sprite) {
    if (sprite == target_.data()) {
        return;
    }
    settle();
    target_ = sprite;
}

void GoldenSpinSpriteHost::forget(PetSprite& sprite) {
    if (&sprite == target_.data()) {
        settle();
    }
}

void GoldenSpinSpriteHost::update() {
    if (PetSprite* sprite = target_.data()) {
        sprite->set_throw_rotation(controller_.current_angle_deg());
    }
}

}  // namespace pet::sprite
