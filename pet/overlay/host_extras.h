// The edge-peek and throw-egg worlds of one screen host, wired into it: both
// ticked after the host's throw physics (the peek first, so the egg reads
// the peek's answer and post-physics velocities), both told of the host's
// collisions, both forgetting a sprite that leaves the window. The window's
// pointer input reaches the peek world through the window's edge-peek seam.
//
// Lifetime: the host keeps raw pointers to the worlds and its collision world
// calls back into this object, so it must outlive the host; the window, which
// may outlive both, is unhooked here. GUI thread only.
#pragma once

#include <QPointer>
#include <QRect>

#include <functional>
#include <memory>
#include <vector>

#include "pet/sprite/edge_peek_world.h"
#include "pet/sprite/sprite_collision_world.h"
#include "pet/sprite/throw_egg_world.h"

namespace pet::overlay {

class ScreenHost;
class ShellOverlayWindow;

// The sprites of the host's window that the event names, A before B.
std::vector<sprite::PetSprite*> sprites_named(const ScreenHost& host,
                                              const sprite::CollisionEvent& event);

struct HostExtrasOptions {
    // "edge_probe_enabled", read on every tick and event.
    sprite::ProbeEnabledReader enabled;
    // What the peek treats as the screen edges; asked again on every bounds
    // change of the host, since it is not the host's own rectangle when
    // per-screen windows share one desktop.
    std::function<QRect()> probe_bounds;
    motion::MotionClock clock;
};

class HostExtras {
  public:
    HostExtras(ScreenHost& host, HostExtrasOptions options);
    ~HostExtras();
    HostExtras(const HostExtras&) = delete;
    HostExtras& operator=(const HostExtras&) = delete;

    sprite::SpriteEdgeProbeWorld& peek() { return *peek_world_; }
    sprite::SpriteThrowEggWorld& egg() { return *egg_world_; }
    // Either world busy with a pet of this host: no golden spin meanwhile.
    bool busy() const { return peek_world_->active() || egg_world_->active(); }

    // What the host's collision world calls: each named pet's peek is asked
    // whether the hit ended it, and the egg arms on exactly that answer.
    void on_collision(const sprite::CollisionEvent& event);

  private:
    class PeekAdapter;
    class EggAdapter;

    const ScreenHost& host_;
    QPointer<ShellOverlayWindow> window_;
    std::unique_ptr<sprite::SpriteEdgeProbeWorld> peek_world_;
    std::unique_ptr<sprite::SpriteThrowEggWorld> egg_world_;
    std::unique_ptr<PeekAdapter> peek_adapter_;
    std::unique_ptr<EggAdapter> egg_adapter_;
};

}  // namespace pet::overlay
