// One left-button grab of a sprite as a window drives it: the press, the
// drag commit at the Manhattan threshold, and the release that is a click
// or a drag release. Positions: `global` for the threshold (whole screen
// pixels), `local` (window coordinates) for the sprite.
#pragma once

#include <QPointF>

#include <functional>

namespace pet::sprite {

class PetSprite;

enum class GrabEnd { Click, DragRelease };

class SpriteGrab {
  public:
    // A click-only press (position lock, or Shift required and not held)
    // never moves the pet; any other press is handed to the sprite.
    SpriteGrab(PetSprite& sprite, const QPointF& press_global, const QPointF& press_local,
               bool click_only);

    // Commits the drag at the first move that reaches DRAG_THRESHOLD × scale
    // from the press: begin_drag, then `on_commit` (drag animation, peek
    // end, followers), then every move goes to the sprite. True on the move
    // that committed.
    bool move(const QPointF& global, const QPointF& local,
              const std::function<void()>& on_commit = {});
    // Ends the grab at the release position.
    GrabEnd release(const QPointF& global, const QPointF& local);

    bool committed() const { return committed_; }
    bool click_only() const { return click_only_; }

  private:
    PetSprite& sprite_;
    QPointF press_global_;
    bool click_only_;
    bool committed_ = false;
};

}  // namespace pet::sprite
