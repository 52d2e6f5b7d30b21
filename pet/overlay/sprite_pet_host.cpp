#include "pet/overlay/sprite_pet_host.h"

#include "pet/overlay/mounted_pet.h"
#include "pet/overlay/overlay_bubbles.h"
#include "pet/sprite/pet_sprite.h"

namespace pet::overlay {

SpritePetHost::SpritePetHost(OverlayBubbles& shell, MountedPet& pet) : shell_(shell), pet_(&pet) {}

motion::PetSprite* SpritePetHost::sprite() const {
    return pet_ ? &pet_->sprite() : nullptr;
}

const SpriteConfig& SpritePetHost::cfg() const {
    // A pet that left has only the factory defaults left to read.
    return pet_ ? pet_->settings() : shell_.sprite_config(nullptr);
}

double SpritePetHost::scale() const {
    if (!pet_) {
        return 1.0;
    }
    const double value = pet_->sprite().scale();
    return value > 0.0 ? value : 1.0;
}

bool SpritePetHost::is_visible() const {
    return pet_ && shell_.sprite_speech_visible(&pet_->sprite());
}

bool SpritePetHost::sprite_in_flight() const {
    return pet_ && pet_->in_flight();
}

bool SpritePetHost::bubble_blocked() const {
    return shell_.bubble_blocked_for(sprite());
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
    return shell_.show_bubble_text_for(&pet_->sprite(), text, duration_ms, options);
}

void SpritePetHost::hold_bubble(double seconds) {
    shell_.hold_bubble(seconds);
}

void SpritePetHost::hide_bubble() {
    if (pet_) {
        shell_.hide_bubble_for_sprite(&pet_->sprite());
    }
}

bool SpriteServicePresenter::show_bubble(const QString& text, int duration_ms,
                                         const FollowerShowOptions& options) {
    if (!presentation_available() || bubble_blocked()) {
        return false;
    }
    motion::PetSprite* own = sprite();
    if (own == shell_.main_sprite() && own == shell_.target_sprite()) {
        return shell_.show_bubble(text, duration_ms, options);
    }
    return shell_.show_bubble_text_for(own, text, duration_ms, options);
}

}  // namespace pet::overlay
