// What one mounted pet reaches of the windows around it, and nothing more:
// the carrier of the current alert, the golden spin every pet shares, the
// geometry save gate, whether clips may play at all, the click's sound and
// reaction, and the one look at the screen. The overlay shell is the stage;
// a pet never sees the rest of it. GUI thread only.
#pragma once

#include <string>

namespace pet::sprite {
class GoldenSpinSpriteHost;
class PetSprite;
}  // namespace pet::sprite

namespace pet::overlay {

class AlertCarrier;
class MountedPet;
class ScreenLook;

class PetStage {
  public:
    virtual ~PetStage() = default;

    virtual AlertCarrier& alerts() = 0;
    // One pet turns at a time.
    virtual sprite::GoldenSpinSpriteHost& golden_spin() = 0;
    // The one geometry writer of every pet; false when refused.
    virtual bool save_geometry(sprite::PetSprite& sprite) = 0;
    // Some window is visible and the driver is not suspended.
    virtual bool clips_playable() const = 0;
    // The pet was shown or hidden by itself.
    virtual void pet_visibility_changed(MountedPet& pet, bool visible) = 0;
    // After a click that no peek or spin used up: its sound, then its
    // reaction (its balance or its click line).
    virtual void clicked(MountedPet& pet, const std::string& click_name) = 0;
    // Null before the shell built it.
    virtual ScreenLook* screen_look() = 0;
    // Whether a click on a pet's speech bubble opens the quick chat, and
    // that click.
    virtual bool quick_chat_available() const { return false; }
    virtual void bubble_clicked(sprite::PetSprite& /*sprite*/) {}
    // The main pet now wears another character.
    virtual void main_character_changed(const std::string& /*character_id*/) {}
};

}  // namespace pet::overlay
