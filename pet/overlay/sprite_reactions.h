// What the windows' input turns into beyond moving a pet: the pets' click
// and collision sounds, the click's reaction, the one look at the screen,
// and each window's file feeding. One per overlay shell; GUI thread only.
#pragma once

#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pet/overlay/file_feeding.h"
#include "pet/overlay/overlay_shell_options.h"
#include "pet/overlay/pet_services.h"
#include "pet/overlay/screen_look.h"
#include "pet/overlay/sprite_sounds.h"

namespace pet::overlay {

class MountedPet;
class PetRoster;
class ScreenHost;
class ScreenTopology;
class ShellOverlayWindow;

class SpriteReactions {
  public:
    // The options, the topology and the roster must outlive it.
    SpriteReactions(const OverlayShellOptions& options, ScreenTopology& topology,
                    PetRoster& roster);
    ~SpriteReactions();
    SpriteReactions(const SpriteReactions&) = delete;
    SpriteReactions& operator=(const SpriteReactions&) = delete;

    // A new window's clicks, hits and drops; without `feeding` (the shell
    // stopped or quitting) it takes no drops.
    void equip(ScreenHost& host, bool feeding);
    // After a click that no peek or spin used up: the pet's click sound,
    // then its reaction: its balance when "click_show_balance" is on, else
    // its click line when "click_show_self_talk" is.
    void clicked(MountedPet& pet, const std::string& click_name);
    // Null when the shell plays no sounds.
    SpriteSoundPlayer* sounds() const { return sounds_.get(); }
    ScreenLook& look() const { return *look_; }
    // Loads the configured pack's sounds once, so the first click is heard
    // without delay; nothing when both sound switches are off.
    void warm_sounds_once();
    // Stops every window's feeding and the look at the screen, joining
    // their workers within their bounds; late results are dropped.
    void shutdown_workers();
    // What a click, a look and a drop reach outside the overlay; null gives
    // nothing again.
    void set_services(std::shared_ptr<PetServices> services);
    // What every window's feeding hands its dropped paths to once the pet
    // has eaten; empty: nothing.
    void set_interpret_offer(std::function<void(const QStringList&)> offer) {
        interpret_offer_ = std::move(offer);
    }

  private:
    void bind_feeding(ScreenHost& host, bool feeding);
    // The first pet, main pet first, that a collision event names.
    sprite::PetSprite* sprite_for_event(const sprite::CollisionEvent& event) const;
    bool say(sprite::PetSprite& sprite, const QString& text, int duration_ms,
             const QString& subtitle = {}) const;

    const OverlayShellOptions& options_;
    ScreenTopology& topology_;
    PetRoster& roster_;
    bool warmed_ = false;
    std::unique_ptr<SpriteSoundPlayer> sounds_;
    std::unique_ptr<ScreenLook> look_;
    std::vector<std::pair<QPointer<ShellOverlayWindow>, std::unique_ptr<SpriteFeeding>>> feedings_;
    std::shared_ptr<PetServices> services_ = std::make_shared<NoPetServices>();
    std::function<void(const QStringList&)> interpret_offer_;
};

}  // namespace pet::overlay
