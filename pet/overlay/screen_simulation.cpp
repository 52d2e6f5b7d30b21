#include "pet/overlay/screen_simulation.h"

#include <algorithm>

#include "pet/overlay/overlay_window.h"
#include "pet/sprite/behavior_controller.h"
#include "pet/sprite/sprite_collision_world.h"
#include "pet/sprite/sprite_physics.h"

namespace pet::overlay {

void ScreenSimulation::add_extra(TickExtraController* extra) {
    if (extra && std::find(extras_.begin(), extras_.end(), extra) == extras_.end()) {
        extras_.push_back(extra);
    }
}

void ScreenSimulation::tick(double dt) {
    // A snapshot: a controller may make a sprite leave the window.
    const std::vector<sprite::PetSprite*> sprites = window_.sprites();
    if (behavior_) {
        behavior_->tick(sprites, dt);
    }
    if (collision_) {
        collision_->tick(sprites, dt);
    }
    if (physics_) {
        physics_->tick(sprites, dt);
    }
    // A controller added during the pass takes part from the next one.
    const std::vector<TickExtraController*> extras = extras_;
    for (TickExtraController* extra : extras) {
        extra->tick(sprites, dt);
    }
}

}  // namespace pet::overlay
