#include "pet/overlay/mounted_pet.h"

#include "pet/media/clip_library.h"
#include "pet/overlay/pet_self_talk.h"
#include "pet/overlay/sprite_bubble_follower.h"
#include "pet/overlay/sprite_pet_host.h"
#include "pet/sprite/pet_sprite.h"

namespace pet::overlay {

MountedPet::MountedPet(Parts parts, std::filesystem::path config_dir,
                       motion::SettingReader main_config)
    : slot_(parts.slot),
      library_(std::move(parts.library)),
      sprite_(std::move(parts.sprite)),
      fell_back_(parts.fell_back),
      generation_(parts.generation),
      character_(library_ ? library_->character_id() : std::string()),
      awaiting_screen_(std::move(parts.awaiting_screen)),
      config_dir_(std::move(config_dir)),
      main_config_(std::move(main_config)) {}

MountedPet::~MountedPet() {
    // The self-talk, the host and the bubble refer to the sprite: they go
    // first.
    self_talk_.reset();
    host_.reset();
    if (follower_) {
        follower_->close();
        follower_.reset();
    }
}

const SpriteConfig& MountedPet::settings() {
    if (!settings_) {
        settings_ = std::make_unique<SpriteConfig>(slot_, config_dir_, main_config_);
    }
    return *settings_;
}

motion::SettingReader MountedPet::setting_reader() {
    // A copy of the view as it stands: a reader kept past the next change
    // answers what was true when it was taken.
    return
        [view = std::make_shared<SpriteConfig>(settings())](
            std::string_view key, const json::Json& fallback) { return view->get(key, fallback); };
}

void MountedPet::set_follower(std::unique_ptr<SpriteBubbleFollower> follower) {
    follower_ = std::move(follower);
}

std::unique_ptr<SpriteBubbleFollower> MountedPet::take_follower() {
    return std::move(follower_);
}

void MountedPet::set_self_talk(std::unique_ptr<PetSelfTalk> talk) {
    self_talk_ = std::move(talk);
}

SpritePetHost& MountedPet::host(OverlayBubbles& bubbles) {
    if (!host_) {
        host_ = std::make_unique<SpritePetHost>(bubbles, *this);
    }
    return *host_;
}

}  // namespace pet::overlay
