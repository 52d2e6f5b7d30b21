// What the overlay window and the tick driver call on pieces that sit above
// them (the screen host, the shell's controllers, the bubble followers, the
// slingshot) or beside them (the native window layer). Each is a small
// interface; a window or driver without one simply skips the call.
#pragma once

#include <QRegion>

#include <memory>
#include <vector>

class QPainter;

namespace pet::sprite {
class PetSprite;
}  // namespace pet::sprite

namespace pet::overlay {

// A screen's simulation, run once per tick before the windows advance:
// behaviour, collision, throw physics, then its own extras.
class TickHost {
  public:
    virtual ~TickHost() = default;
    virtual void tick(double dt) = 0;
};

// A window as the tick driver sees it: a press watchdog, the simulation of
// its screen, an advance-and-repaint step and the sprites it holds. A
// window detaches from the driver before it goes.
class TickedWindow {
  public:
    virtual ~TickedWindow() = default;
    virtual void check_stale_press() = 0;
    virtual TickHost* host() const = 0;
    virtual void tick_advance(double dt) = 0;
    // Bottom first.
    virtual const std::vector<sprite::PetSprite*>& sprites() const = 0;
    // Shown and not being torn down.
    virtual bool overlay_visible() const = 0;
    virtual bool holds_visible_sprite() const = 0;
};

// A process-wide controller the driver runs after every host, over the
// sprites of all windows (music singing, link animations).
class TickExtraController {
  public:
    virtual ~TickExtraController() = default;
    virtual void tick(const std::vector<sprite::PetSprite*>& sprites, double dt) = 0;
};

// Follows a sprite's position (speech bubbles, the chat window). Called only
// when the sprite's rectangle really moved and the sprite is visible.
class PositionListener {
  public:
    virtual ~PositionListener() = default;
    virtual void sprite_moved(sprite::PetSprite& sprite) = 0;
    // Catch up at once, past any throttle; the default has nothing to do.
    virtual void follow_now(sprite::PetSprite& /*sprite*/) {}
};

// Per-pixel click-through of one window (the native window layer). It keeps
// in step while the window is shown and rests while it is hidden.
class WindowInputController {
  public:
    virtual ~WindowInputController() = default;
    virtual void resume() = 0;
    virtual void pause() = 0;
    // The window's own state that decides the answer changed (its
    // whole-window switch).
    virtual void reevaluate() {}
    // Window-local area just painted: a pet there may have moved or changed
    // frame under the cursor.
    virtual void note_repainted(const QRegion& /*local*/) {}
    // A drag-capable press holds the window opaque to clicks; polling may
    // slow down until the grab ends, then re-evaluates at once.
    virtual void set_drag_active(bool /*active*/) {}
};

// The slingshot's aiming visuals, which the window paints above the pets.
class AimVisuals {
  public:
    virtual ~AimVisuals() = default;
    virtual sprite::PetSprite* aimed_sprite() const = 0;
    // Back to the anchor; the visuals disappear.
    virtual void cancel_aim() = 0;
    virtual QRegion visual_region(const QRect& clip) const = 0;
    virtual void paint(QPainter& painter) = 0;
};

// A per-window controller that the screen host runs after its throw physics
// (the edge-peek and throw-egg worlds). It follows the host's bounds and
// forgets a sprite that leaves the window.
class HostExtraController : public TickExtraController {
  public:
    virtual void set_bounds(const QRect& /*bounds*/) {}
    virtual void forget(sprite::PetSprite& /*sprite*/) {}
};

// What the window's pointer input tells the edge-peek world: a peeking pet
// that is clicked is pulled back in, a drag ends the peek.
class EdgePeekInput {
  public:
    virtual ~EdgePeekInput() = default;
    virtual void on_sprite_drag_started(sprite::PetSprite& sprite) = 0;
    virtual void on_sprite_drag_released(sprite::PetSprite& sprite) = 0;
    // True when the click was consumed.
    virtual bool on_sprite_clicked(sprite::PetSprite& sprite) = 0;
};

}  // namespace pet::overlay
