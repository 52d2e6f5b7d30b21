// One pet of this run and what is its own: its slot, library and sprite,
// the generation token its geometry writes carry, the character it wears,
// the screen it waits for, its one settings view, its bubble follower, its
// pet host, its self-talk, whether it is in flight, and the geometry it
// last saved with the screen its next save names. The object's lifetime is
// the mount: a pet rebuilt for the same slot is another object, so whoever
// keeps a QPointer to it sees the pet it was given go. GUI thread only.
#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "pet/base/json_dialect.h"
#include "pet/overlay/sprite_config.h"
#include "pet/sprite/slingshot_controller.h"

namespace pet::media {
class ClipLibrary;
}  // namespace pet::media

namespace pet::overlay {

class OverlayBubbles;
class PetRoster;
class PetSelfTalk;
class SpriteBubbleFollower;
class SpritePetHost;

class MountedPet final : public QObject {
  public:
    struct Parts {
        int slot = 0;
        std::unique_ptr<media::ClipLibrary> library;
        std::unique_ptr<motion::PetSprite> sprite;
        bool fell_back = false;
        // From the locked read the pet was built from; a reset or a later
        // occupant of the slot refuses a write that carries an older one.
        std::optional<std::int64_t> generation;
        QString awaiting_screen;
    };

    // The settings view reads the slot's profile over `main_config`.
    MountedPet(Parts parts, std::filesystem::path config_dir, motion::SettingReader main_config);
    ~MountedPet() override;
    MountedPet(const MountedPet&) = delete;
    MountedPet& operator=(const MountedPet&) = delete;

    int slot() const { return slot_; }
    motion::PetSprite& sprite() const { return *sprite_; }
    media::ClipLibrary* library() const { return library_.get(); }
    bool fell_back() const { return fell_back_; }
    std::optional<std::int64_t> generation() const { return generation_; }
    const std::string& character() const { return character_; }
    // The stored screen the pet waits for; empty when it stands on its own.
    const QString& awaiting_screen() const { return awaiting_screen_; }
    void stop_awaiting() { awaiting_screen_.clear(); }

    // The pet's one view of the configuration: its own profile's per-pet
    // keys over the main configuration, read once until forgotten.
    const SpriteConfig& settings();
    motion::SettingReader setting_reader();
    // The profile or the main configuration changed: read again at the
    // next use.
    void forget_settings() { settings_.reset(); }

    // Its bubble, while it stands in a window.
    SpriteBubbleFollower* follower() const { return follower_.get(); }
    void set_follower(std::unique_ptr<SpriteBubbleFollower> follower);
    std::unique_ptr<SpriteBubbleFollower> take_follower();
    // What a reaction or a service started from this pet speaks through.
    SpritePetHost& host(OverlayBubbles& bubbles);
    // What it says to itself; given by the shell as the pet is mounted.
    PetSelfTalk* self_talk() const { return self_talk_.get(); }
    void set_self_talk(std::unique_ptr<PetSelfTalk> talk);
    bool in_flight() const { return in_flight_; }
    void set_in_flight(bool flying) { in_flight_ = flying; }

    // The screen the next geometry save names, when one is pending.
    const std::optional<QString>& pending_screen() const { return pending_screen_; }
    void set_pending_screen(std::optional<QString> name) { pending_screen_ = std::move(name); }
    // The geometry record this pet last wrote.
    const std::optional<json::Json>& saved_geometry() const { return saved_geometry_; }
    void set_saved_geometry(json::Json record) { saved_geometry_ = std::move(record); }

  private:
    friend class PetRoster;

    int slot_;
    std::unique_ptr<media::ClipLibrary> library_;
    std::unique_ptr<motion::PetSprite> sprite_;
    bool fell_back_;
    std::optional<std::int64_t> generation_;
    std::string character_;
    QString awaiting_screen_;
    std::filesystem::path config_dir_;
    motion::SettingReader main_config_;
    std::unique_ptr<SpriteConfig> settings_;
    std::unique_ptr<SpriteBubbleFollower> follower_;
    std::unique_ptr<SpritePetHost> host_;
    std::unique_ptr<PetSelfTalk> self_talk_;
    bool in_flight_ = false;
    std::optional<QString> pending_screen_;
    std::optional<json::Json> saved_geometry_;
};

}  // namespace pet::overlay
