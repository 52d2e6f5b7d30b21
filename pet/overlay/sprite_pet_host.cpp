#include "pet/overlay/sprite_pet_host.h"

#include "pet/overlay/overlay_bubbles.h"
#include "pet/sprite/pet_sprite.h"

namespace pet::overlay {

SpritePetHost::SpritePetHost(OverlayBubbles& shell, motion::PetSprite* sprite, std::uint64_t mount)
    : shell_(shell), sprite_(sprite), mount_(mount) {}

const SpriteConfig& SpritePetHost::cfg() const {
    // A pet that left has only the factory defaults left to read.
    return shell_.sprite_config(shell_.mount_of(sprite_) == mount_ ? sprite_ : nullptr);
}

double SpritePetHost::scale() const {
    if (mount_ == 0 || shell_.mount_of(sprite_) != mount_) {
        return 1.0;
    }
    const double value = sprite_->scale();
    return value > 0.0 ? value : 1.0;
}

bool SpritePetHost::is_visible() const {
    return mount_ != 0 && shell_.mount_of(sprite_) == mount_ &&
           shell_.sprite_speech_visible(sprite_);
}

bool SpritePetHost::sprite_in_flight() const {
    return shell_.sprite_in_flight(sprite_);
}

bool SpritePetHost::bubble_blocked() const {
    return shell_.bubble_blocked_for(sprite_);
}

QRect SpritePetHost::visible_content_rect() const {
    if (!is_visible()) {
        return {};
    }
    SpriteBubbleFollower* follower = shell_.follower_for(sprite_);
    return follower ? follower->anchor() : QRect();
}

bool SpritePetHost::show_bubble(const QString& text, int duration_ms,
                                const FollowerShowOptions& options) {
    if (mount_ == 0 || shell_.mount_of(sprite_) != mount_ || bubble_blocked()) {
        return false;
    }
    return shell_.show_bubble_text_for(sprite_, text, duration_ms, options);
}

void SpritePetHost::hold_bubble(double seconds) {
    shell_.hold_bubble(seconds);
}

void SpritePetHost::hide_bubble() {
    if (mount_ != 0 && shell_.mount_of(sprite_) == mount_) {
        shell_.hide_bubble_for_sprite(sprite_);
    }
}

bool SpriteServicePresenter::show_bubble(const QString& text, int duration_ms,
                                         const FollowerShowOptions& options) {
    if (!presentation_available() || bubble_blocked()) {
        return false;
    }
    if (sprite_ == shell_.main_sprite() && sprite_ == shell_.target_sprite()) {
        return shell_.show_bubble(text, duration_ms, options);
    }
    return shell_.show_bubble_text_for(sprite_, text, duration_ms, options);
}

}  // namespace pet::overlay
