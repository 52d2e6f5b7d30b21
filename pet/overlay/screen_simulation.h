// One screen host's share of a tick, in the order the tick needs: the
// behaviour chain plans and binds animations, the collision world resolves
// contacts, the throw physics flies thrown pets, then the host's own extras
// (edge peek, throw egg) write the final pose. All run over the sprites of
// the host's window, before that window advances and repaints.
#pragma once

#include <vector>

#include "pet/overlay/overlay_seams.h"

namespace pet::sprite {
class BehaviorController;
class SpriteCollisionWorld;
class ThrowPhysicsController;
}  // namespace pet::sprite

namespace pet::overlay {

class OverlayWindow;

class ScreenSimulation : public TickHost {
  public:
    // Nothing is owned; each part may be absent.
    explicit ScreenSimulation(const OverlayWindow& window) : window_(window) {}

    void set_behavior(sprite::BehaviorController* behavior) { behavior_ = behavior; }
    void set_collision(sprite::SpriteCollisionWorld* collision) { collision_ = collision; }
    void set_physics(sprite::ThrowPhysicsController* physics) { physics_ = physics; }
    // Runs after the physics, in the order added; adding twice is a no-op.
    void add_extra(TickExtraController* extra);

    void tick(double dt) override;

  private:
    const OverlayWindow& window_;
    sprite::BehaviorController* behavior_ = nullptr;
    sprite::SpriteCollisionWorld* collision_ = nullptr;
    sprite::ThrowPhysicsController* physics_ = nullptr;
    std::vector<TickExtraController*> extras_;
};

}  // namespace pet::overlay
