// Flies the "thrown" sprites of one screen host: every tick each of them is
// integrated in sub-steps inside the band of screens under its body, and a
// pet that comes to rest on a floor is snapped into a screen and handed back
// to the behaviour controller in state Normal. The screen host ticks it after
// the collision world. GUI thread only.
#pragma once

#include <QRectF>

#include <vector>

#include "pet/motion/sprite_flight.h"

namespace pet::sprite {

class PetSprite;

class ThrowPhysicsController {
  public:
    // `bounds`: the host's bounding rectangle of all its screens, used for a
    // sprite without standable rectangles.
    explicit ThrowPhysicsController(const QRectF& bounds, const motion::FlightParams& params = {});

    QRectF bounds() const { return bounds_; }
    void set_bounds(const QRectF& rect) { bounds_ = rect; }
    const motion::FlightParams& params() const { return params_; }

    // Flies every sprite in state Thrown by dt seconds; sprites in Normal or
    // Drag are left alone. dt <= 0 changes nothing. Keeps no per-sprite state:
    // position and velocity live on the sprite.
    void tick(const std::vector<PetSprite*>& sprites, double dt);

  private:
    void advance_thrown(PetSprite& sprite, double dt) const;

    QRectF bounds_;
    motion::FlightParams params_;
};

}  // namespace pet::sprite
