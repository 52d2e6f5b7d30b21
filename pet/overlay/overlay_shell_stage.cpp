// What the shell's pets reach of it: the alert carrier, the shared spin,
// the save gate, whether clips play, the visibility report, the click's
// reactions and the look at the screen.
#include "pet/overlay/overlay_shell_stage.h"

#include "pet/overlay/mounted_pet.h"
#include "pet/sprite/pet_sprite.h"

namespace pet::overlay {

OverlayShell::Stage::Stage(OverlayShell& shell) : shell_(shell) {}

AlertCarrier& OverlayShell::Stage::alerts() {
    return *shell_.alerts_;
}

sprite::GoldenSpinSpriteHost& OverlayShell::Stage::golden_spin() {
    return shell_.golden_spin_;
}

bool OverlayShell::Stage::save_geometry(sprite::PetSprite& sprite) {
    return shell_.persistence_ && shell_.persistence_->save_sprite_geometry(sprite);
}

bool OverlayShell::Stage::clips_playable() const {
    return shell_.pets_visible() && !(shell_.driver_ && shell_.driver_->suspended());
}

void OverlayShell::Stage::pet_visibility_changed(MountedPet& pet, bool visible) {
    if (shell_.driver_) {
        shell_.driver_->note_sprite_visibility_changed();
    }
    shell_.alerts_->pet_visibility_changed(pet, visible);
    emit shell_.visibility_changed();
}

void OverlayShell::Stage::clicked(MountedPet& pet, const std::string& click_name) {
    if (shell_.reactions_) {
        shell_.reactions_->clicked(pet, click_name);
    }
}

ScreenLook* OverlayShell::Stage::screen_look() {
    return shell_.reactions_ ? &shell_.reactions_->look() : nullptr;
}

bool OverlayShell::Stage::quick_chat_available() const {
    return shell_.quick_chat_available();
}

void OverlayShell::Stage::bubble_clicked(sprite::PetSprite& sprite) {
    shell_.on_bubble_clicked(sprite);
}

void OverlayShell::Stage::main_character_changed(const std::string& character_id) {
    shell_.sync_quick_chat_character(character_id);
    if (shell_.options_.main_character_changed) {
        shell_.options_.main_character_changed(character_id);
    }
}

}  // namespace pet::overlay
