#include "pet/sprite/slingshot_controller.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

#include "pet/motion/physics.h"
#include "pet/sprite/slingshot_visuals.h"

namespace pet::sprite {

namespace {

bool usable_positive(double value) {
    return std::isfinite(value) && value > 0.0;
}

double length_of(const QPointF& v) {
    return std::hypot(v.x(), v.y());
}

}  // namespace

SlingshotController::SlingshotController(EnabledSwitch enabled, double scale)
    : enabled_(std::move(enabled)), default_scale_(usable_positive(scale) ? scale : 1.0) {}

bool SlingshotController::enabled() const {
    return !enabled_ || enabled_();
}

bool SlingshotController::paints_in(const QObject* window) const {
    return owner_.isNull() || owner_.data() == window;
}

// --- sprite readings: afresh on every use, so a size change from the menu
// during an aim applies at once ----------------------------------------------

double SlingshotController::scale() const {
    if (sprite_ && usable_positive(sprite_->scale())) {
        return sprite_->scale();
    }
    return default_scale_;
}

double SlingshotController::max_pull() const {
    return motion::SLINGSHOT_MAX_DISTANCE * scale();
}

double SlingshotController::min_launch() const {
    return motion::SLINGSHOT_MIN_DISTANCE * scale();
}

double SlingshotController::speed_cap() const {
    if (sprite_ && usable_positive(sprite_->throw_speed_cap())) {
        return sprite_->throw_speed_cap();
    }
    return motion::MAX_THROW_SPEED;
}

QPointF SlingshotController::resolve_cursor(const std::optional<QPointF>& cursor) const {
    if (cursor) {
        return *cursor;
    }
    if (aiming() && !(cursor_.x() == 0.0 && cursor_.y() == 0.0)) {
        return cursor_;
    }
    if (sprite_) {
        return motion::float_center(sprite_->body_rect());
    }
    return {};
}

// --- the aim -------------------------------------------------------------------

bool SlingshotController::maybe_enter_on_right_press(PetSprite* grab_sprite,
                                                     const std::optional<QPointF>& cursor,
                                                     QObject* owner) {
    if (aiming()) {
        cancel(true);
        return true;
    }
    if (!enabled() || grab_sprite == nullptr) {
        return false;
    }
    end_aim();  // a sprite destroyed during an aim leaves its fields behind
    sprite_ = grab_sprite;
    owner_ = owner;
    const QPointF at = resolve_cursor(cursor);
    anchor_ = grab_sprite->pos();
    anchor_cursor_ = at;
    cursor_ = at;
    // The anchor is where the pet is now: a spring still pulling it toward
    // the last drag position would move it (and the collision world would
    // read that as the speed of a held pet).
    grab_sprite->clear_spring();
    grab_sprite->set_velocity(QPointF());
    grab_sprite->set_interaction_state(motion::InteractionState::Drag);
    return true;
}

void SlingshotController::update_pull(const QPointF& cursor) {
    if (!aiming()) {
        return;
    }
    pull_ = motion::clamp_pull(anchor_cursor_, cursor, max_pull());
    cursor_ = cursor;
    cache_.reset();
}

bool SlingshotController::fire(const std::optional<QPointF>& cursor) {
    if (!aiming()) {
        return false;
    }
    if (std::min(pull_length(), max_pull()) < min_launch()) {
        cancel();
        return false;
    }
    const QPointF pull = pull_;
    const double length = pull_length() > 0.0 ? pull_length() : 1.0;
    const QPointF anchor = anchor_;
    const QPointF at = resolve_cursor(cursor);
    const double launch_speed = speed();
    const double pulled = progress();
    PetSprite* sprite = end_aim();
    // The sprite's own release picks a state and velocity of its own; the
    // launch below overrides both.
    sprite->on_release(at);
    sprite->set_pos(anchor);
    sprite->set_velocity(pull / length * launch_speed);
    sprite->set_interaction_state(motion::InteractionState::Thrown);
    if (pulled > 0.0) {
        sprite->squash();
    }
    return true;
}

bool SlingshotController::cancel(bool resume_drag) {
    if (!aiming()) {
        end_aim();
        return false;
    }
    const QPointF anchor = anchor_;
    const QPointF at = cursor_;
    const double pulled = progress();
    PetSprite* sprite = end_aim();
    sprite->on_release(at);
    if (resume_drag) {
        sprite->set_pos(anchor);
        // The grab offset is taken from the cursor where it is now, so the
        // pet does not jump to where the first press held it.
        sprite->on_press(at);
        sprite->begin_drag();
        sprite->set_velocity(QPointF());
    } else {
        sprite->set_velocity(QPointF());
        sprite->set_pos(anchor);
        sprite->snap_into_screen_if_needed();
        sprite->set_interaction_state(motion::InteractionState::Normal);
    }
    if (pulled > 0.0) {
        sprite->squash();
    }
    return true;
}

PetSprite* SlingshotController::end_aim() {
    PetSprite* sprite = sprite_.data();
    sprite_.clear();
    owner_.clear();
    anchor_ = anchor_cursor_ = cursor_ = pull_ = QPointF();
    cache_.reset();
    return sprite;
}

// --- derived values ------------------------------------------------------------

double SlingshotController::pull_length() const {
    return length_of(pull_);
}

double SlingshotController::progress() const {
    const double maximum = max_pull();
    return std::clamp(std::min(pull_length(), maximum) / std::max(1.0, maximum), 0.0, 1.0);
}

double SlingshotController::speed() const {
    if (!aiming()) {
        return 0.0;
    }
    const double maximum = max_pull();
    return motion::slingshot_speed(std::min(pull_length(), maximum), min_launch(), maximum,
                                   speed_cap());
}

// --- visuals -------------------------------------------------------------------

const motion::AimGeometry& SlingshotController::geometry() const {
    const double current_scale = scale();
    const QRect character = sprite_->body_rect();
    if (!cache_ || cache_->scale != current_scale || cache_->character != character) {
        std::optional<QPointF> velocity;
        const double length = pull_length();
        if (length >= min_launch() && length > 0.0) {
            velocity = pull_ / length * speed();
        }
        cache_ = CachedGeometry{current_scale, character,
                                motion::aim_geometry(character, cursor_, pull_, velocity)};
    }
    return cache_->geometry;
}

QRegion SlingshotController::visual_region(const std::optional<QRect>& clip) const {
    if (!aiming()) {
        return {};
    }
    return aim_visual_region(geometry(), scale(), clip);
}

bool SlingshotController::paint(QPainter& painter) const {
    if (!aiming()) {
        return false;
    }
    paint_aim(painter, geometry(), scale());
    return true;
}

}  // namespace pet::sprite
