#include "pet/overlay/sprite_pet_host.h"

#include "pet/overlay/alert_carrier.h"
#include "pet/overlay/mounted_pet.h"
#include "pet/sprite/pet_sprite.h"

namespace pet::overlay {

SpritePetHost::SpritePetHost(AlertCarrier& alerts, MountedPet& pet) : alerts_(alerts), pet_(&pet) {}

sprite::PetSprite* SpritePetHost::sprite() const {
    return pet_ ? &pet_->sprite() : nullptr;
}

double SpritePetHost::scale() const {
    if (!pet_) {
        return 1.0;
    }
    const double value = pet_->sprite().scale();
    return value > 0.0 ? value : 1.0;
}

bool SpritePetHost::is_visible() const {
    return pet_ && pet_->speech_visible();
}

bool SpritePetHost::sprite_in_flight() const {
    return pet_ && pet_->in_flight();
}

bool SpritePetHost::bubble_blocked() const {
    return alerts_.bubble_blocked_for(sprite());
}

QRect SpritePetHost::visible_content_rect() const {
    if (!is_visible()) {
        return {};
    }
    SpriteBubbleFollower* follower = pet_->follower();
    return follower ? follower->anchor() : QRect();
}

bool SpritePetHost::show_bubble(const QString& text, int duration_ms,
                                const FollowerShowOptions& options) {
    if (!pet_ || bubble_blocked()) {
        return false;
    }
    SpriteBubbleFollower* follower = pet_->follower();
    return follower != nullptr && follower->show(text, duration_ms, options);
}

void SpritePetHost::hold_bubble(double seconds) {
    alerts_.hold_bubble(seconds);
}

void SpritePetHost::hide_bubble() {
    if (SpriteBubbleFollower* follower = pet_ ? pet_->follower() : nullptr) {
        follower->hide();
    }
}

bool SpriteServicePresenter::show_bubble(const QString& text, int duration_ms,
                                         const FollowerShowOptions& options) {
    if (!presentation_available() || bubble_blocked()) {
        return false;
    }
    sprite::PetSprite* own = sprite();
    if (own == alerts_.main_sprite() && own == alerts_.target_sprite()) {
        return alerts_.show_bubble(text, duration_ms, options);
    }
    return SpritePetHost::show_bubble(text, duration_ms, options);
}

}  // namespace pet::overlay
