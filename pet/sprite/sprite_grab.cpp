#include "pet/sprite/sprite_grab.h"

#include "pet/sprite/pet_sprite.h"

namespace pet::sprite {

SpriteGrab::SpriteGrab(PetSprite& sprite, const QPointF& press_global, const QPointF& press_local,
                       bool click_only)
    : sprite_(sprite), press_global_(press_global), click_only_(click_only) {
    if (!click_only_) {
        sprite_.on_press(press_local);
    }
}

bool SpriteGrab::move(const QPointF& global, const QPointF& local,
                      const std::function<void()>& on_commit) {
    if (click_only_) {
        return false;
    }
    bool committed_now = false;
    if (!committed_ && passes_drag_threshold(press_global_, global, sprite_.scale())) {
        committed_ = true;
        committed_now = true;
        sprite_.begin_drag();
        if (on_commit) {
            on_commit();
        }
    }
    sprite_.on_move(local);
    return committed_now;
}

GrabEnd SpriteGrab::release(const QPointF& global, const QPointF& local) {
    if (click_only_) {
        return GrabEnd::Click;
    }
    sprite_.on_release(local);
    if (!committed_ && !passes_drag_threshold(press_global_, global, sprite_.scale())) {
        return GrabEnd::Click;
    }
    return GrabEnd::DragRelease;
}

}  // namespace pet::sprite
