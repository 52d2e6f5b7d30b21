// One screen host's share of a tick, in the order the tick needs: the
// behaviour chain plans and binds animations, the collision world resolves
// contacts, the throw physics flies thrown pets, then the host's own extras
// (edge peek, throw egg) write the final pose. All run over the sprites of
// the host's window, before that window advances and repaints.
#pragma once

#include <vector>

#include "pet/overlay/overlay_seams.h"

namespace pet::motion {
class BehaviorController;
class SpriteCollisionWorld;
class ThrowPhysicsController;
}  // namespace pet::motion

namespace pet::overlay {

class OverlayWindow;

class ScreenSimulation : public TickHost {
  public:
    // Nothing is owned; each part may be absent.
    explicit ScreenSimulation(const OverlayWindow& window) : window_(window) {}

    void set_behavior(motion::BehaviorController* behavior) { behavior_ = behavior; }
    void set_collision(motion::SpriteCollisionWorld* collision) { collision_ = collision; }
    void set_physics(motion::ThrowPhysicsController* physics) { physics_ = physics; }
    // Runs after the physics, in the order added; adding twice is a no-op.
    void add_extra(TickExtraController* extra);

    void tick(double dt) override;

  private:
    const OverlayWindow& window_;
    motion::BehaviorController* behavior_ = nullptr;
    motion::SpriteCollisionWorld* collision_ = nullptr;
    motion::ThrowPhysicsController* physics_ = nullptr;
    std::vector<TickExtraController*> extras_;
};

}  // namespace pet::overlay
