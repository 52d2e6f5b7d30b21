// The overlay shell as the stage its pets act on; only the shell makes one.
#pragma once

#include "pet/overlay/overlay_shell.h"
#include "pet/overlay/pet_stage.h"

namespace pet::overlay {

class OverlayShell::Stage final : public PetStage {
  public:
    explicit Stage(OverlayShell& shell);

    AlertCarrier& alerts() override;
    sprite::GoldenSpinSpriteHost& golden_spin() override;
    bool save_geometry(sprite::PetSprite& sprite) override;
    bool clips_playable() const override;
    void pet_visibility_changed(MountedPet& pet, bool visible) override;
    void clicked(MountedPet& pet, const std::string& click_name) override;
    ScreenLook* screen_look() override;
    bool quick_chat_available() const override;
    void bubble_clicked(sprite::PetSprite& sprite) override;
    void main_character_changed(const std::string& character_id) override;

  private:
    OverlayShell& shell_;
};

}  // namespace pet::overlay
