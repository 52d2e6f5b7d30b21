// One composite window together with the simulation of the pets inside it:
// its bounds, its standable rectangles and its own behaviour, collision and
// throw-physics controllers, plus the per-window extras (edge peek, throw
// egg). The pets of one window never meet those of another inside one
// controller, so window-local coordinates of two windows never mix.
//
// Invariant: bounds and standable rectangles change together; every bounds
// change gives each sprite the standable set again, so that no sprite is
// left with only the single bounding rectangle as its domain. GUI thread
// only.
#pragma once

#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QString>

#include <memory>
#include <vector>

#include "pet/overlay/screen_simulation.h"

namespace pet::overlay {

class ShellOverlayWindow;

// A place where pets may stand: a screen's available area in the host
// window's coordinates.
struct StandableRect {
    QPointer<QScreen> screen;
    QRect rect;
};

class ScreenHost : public ScreenSimulation {
  public:
    // Sets the window's host and behaviour controller to this host's. A
    // sprite that leaves the window is forgotten by the behaviour and the
    // extras, which would otherwise keep an entry for every pet that exits.
    ScreenHost(QScreen* screen, ShellOverlayWindow& window, const QRect& bounds);
    ~ScreenHost() override;
    ScreenHost(const ScreenHost&) = delete;
    ScreenHost& operator=(const ScreenHost&) = delete;

    QScreen* screen() const { return screen_.data(); }
    // The home screen moves without the window being rebuilt.
    void set_screen(QScreen* screen) { screen_ = screen; }
    ShellOverlayWindow& overlay() const { return window_; }
    const QRect& bounds() const { return bounds_; }
    const std::vector<StandableRect>& activity() const { return activity_; }
    sprite::BehaviorController& behavior() const { return *behavior_; }
    sprite::SpriteCollisionWorld& collision() const { return *collision_; }
    sprite::ThrowPhysicsController& physics() const { return *physics_; }
    // A copy of the window's sprites, in z-order.
    std::vector<sprite::PetSprite*> sprites() const;

    // Runs after the physics and follows the bounds; the shell adds the
    // edge-peek world, then the throw-egg world.
    void add_host_extra(HostExtraController* extra);

    void set_bounds(const QRect& bounds);
    void set_activity(std::vector<StandableRect> rects);
    // An empty set clears the sprite's clamp set (it clamps to its bounds).
    void apply_activity(sprite::PetSprite& sprite) const;

    // For log lines: <ScreenHost NAME bounds=0,0,1920x1040 activity=1 sprites=2>
    QString describe() const;

  private:
    QPointer<QScreen> screen_;
    ShellOverlayWindow& window_;
    QRect bounds_;
    std::vector<StandableRect> activity_;
    std::unique_ptr<sprite::BehaviorController> behavior_;
    std::unique_ptr<sprite::SpriteCollisionWorld> collision_;
    std::unique_ptr<sprite::ThrowPhysicsController> physics_;
    std::vector<HostExtraController*> host_extras_;
    // The window may outlive the host: its removal listener checks this.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The screen's name, or "?" when there is no screen to ask.
QString screen_name(const QScreen* screen);

}  // namespace pet::overlay
