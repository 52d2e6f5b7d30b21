// Pointer input of a PetSprite: press, drag with or without the spring,
// and the release that drops or throws.
#include <chrono>
#include <cmath>

#include "pet/media/catalogue.h"
#include "pet/sprite/pet_sprite.h"

namespace pet::sprite {

double drag_threshold_px(double scale) {
    return media::DRAG_THRESHOLD * scale;
}

bool passes_drag_threshold(const QPointF& press, const QPointF& point, double scale) {
    const QPointF d = point - press;
    return std::abs(d.x()) + std::abs(d.y()) >= drag_threshold_px(scale);
}

double PetSprite::now() const {
    if (clock_) {
        return clock_();
    }
    using Clock = std::chrono::steady_clock;
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

void PetSprite::on_press(const QPointF& point) {
    grab_offset_ = point - pos_;
    velocity_ = QPointF();  // no kinetic note: a press alone moves nothing
    trail_.clear();
    trail_.push_back({now(), point.x(), point.y()});
}

void PetSprite::clear_spring() {
    spring_target_.reset();
    spring_velocity_ = QPointF();
    spring_active_ = false;
}

void PetSprite::begin_drag() {
    if (dragging_) {
        return;
    }
    dragging_ = true;
    clear_spring();
    interaction_state_ = motion::InteractionState::Drag;
}

void PetSprite::on_move(const QPointF& point) {
    if (!dragging_ || !grab_offset_) {
        return;
    }
    const QPointF target = point - *grab_offset_;
    if (drag_physics_) {
        spring_target_ = target;
    } else {
        set_pos(target);
    }
    motion::record_trail_sample(trail_, now(), point.x(), point.y());
}

void PetSprite::on_release(const QPointF& point) {
    if (!dragging_) {
        return;
    }
    if (!drag_physics_ && grab_offset_) {
        // While still dragging, so the drag domain across screens applies.
        set_pos(point - *grab_offset_);
    }
    clear_spring();
    dragging_ = false;
    grab_offset_.reset();
    // The release point itself stays out of the trail: a pause before
    // letting go must read as a put-down.
    motion::Vec2 v = motion::estimate_release_velocity(trail_, now(), throw_speed_cap_);
    trail_.clear();
    if (!drag_physics_) {
        v = {};
    }
    if (std::hypot(v.x, v.y) < motion::DEAD_ZONE_SPEED) {
        velocity_ = QPointF();
        if (drop_gravity_ && !at_ground()) {
            interaction_state_ = motion::InteractionState::Thrown;  // falls from standstill
        } else {
            snap_into_screen_if_needed();
            interaction_state_ = motion::InteractionState::Normal;
        }
        return;
    }
    velocity_ = QPointF(v.x, v.y);
    interaction_state_ = motion::InteractionState::Thrown;
}

}  // namespace pet::sprite
