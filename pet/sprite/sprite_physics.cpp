#include "pet/sprite/sprite_physics.h"

#include <cmath>

#include "pet/sprite/pet_sprite.h"

namespace pet::sprite {

ThrowPhysicsController::ThrowPhysicsController(const QRectF& bounds,
                                               const motion::FlightParams& params)
    : bounds_(bounds), params_(params) {}

void ThrowPhysicsController::tick(const std::vector<PetSprite*>& sprites, double dt) {
    if (!(dt > 0.0)) {
        return;
    }
    for (PetSprite* sprite : sprites) {
        if (sprite != nullptr && sprite->interaction_state() == motion::InteractionState::Thrown) {
            advance_thrown(*sprite, dt);
        }
    }
}

void ThrowPhysicsController::advance_thrown(PetSprite& sprite, double dt) const {
    const QRectF rect = sprite.rect();
    const QRectF body = sprite.body_rect();
    // The band is taken once per tick, from where the body starts.
    const QRectF bounds = motion::effective_flight_bounds(
        bounds_, sprite.clamp_rects().value_or(QList<QRectF>{}), body);
    const motion::FlightLimits limits = motion::sprite_flight_limits(bounds, rect, body);
    const QPointF pos = sprite.pos();
    const QPointF velocity = sprite.velocity();
    const motion::FlightTick flight =
        motion::advance_flight(pos.x(), pos.y(), velocity.x(), velocity.y(), dt, limits, params_);
    sprite.set_pos(QPointF(flight.px, flight.py));
    if (flight.landed) {
        sprite.snap_into_screen_if_needed();
        sprite.set_velocity(QPointF(0.0, 0.0));
        sprite.reset_playback_speed();
        sprite.set_interaction_state(motion::InteractionState::Normal);
        return;
    }
    sprite.set_velocity(QPointF(flight.vx, flight.vy));
    sprite.set_flight_anim_speed(motion::flight_anim_speed(std::hypot(flight.vx, flight.vy)));
}

}  // namespace pet::sprite
