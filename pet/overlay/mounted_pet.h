// One pet of this run and what is its own: its slot, library and sprite,
// the generation token its geometry writes carry, the character it wears,
// the screen it waits for, its one settings view, its bubble follower, its
// pet host, its self-talk, whether it is in flight, and the geometry it
// last saved with the screen its next save names; and what is done to this
// one pet: it speaks, shows a picture, answers a click, is shown or hidden,
// goes to its corner, changes character or size, looks at the screen, takes
// its profile again and writes one of its settings. The object's lifetime
// is the mount: a pet rebuilt for the same slot is another object, so
// whoever keeps a QPointer to it sees the pet it was given go. GUI thread
// only.
#pragma once

#include <QImage>
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "pet/base/json_dialect.h"
#include "pet/overlay/overlay_shell_options.h"
#include "pet/overlay/sprite_config.h"
#include "pet/sprite/slingshot_controller.h"

namespace pet::media {
class ClipLibrary;
}  // namespace pet::media

namespace pet::overlay {

class AlertCarrier;
class PetSelfTalk;
class PetStage;
class ScreenTopology;
class SpriteBubbleFollower;
class SpritePetHost;
class SpriteServicePresenter;

// Shuts a library down through the product's operations, else pauses its
// warming; a failure is logged with `label` and never thrown.
void shutdown_pet_library(const LibraryOps& ops, media::ClipLibrary* library, const QString& label);

class MountedPet final : public QObject {
  public:
    struct Parts {
        int slot = 0;
        std::unique_ptr<media::ClipLibrary> library;
        std::unique_ptr<sprite::PetSprite> sprite;
        bool fell_back = false;
        // From the locked read the pet was built from; a reset or a later
        // occupant of the slot refuses a write that carries an older one.
        std::optional<std::int64_t> generation;
        QString awaiting_screen;
    };

    // The options, the topology and the stage must outlive the pet.
    MountedPet(Parts parts, const OverlayShellOptions& options, ScreenTopology& topology,
               PetStage& stage);
    ~MountedPet() override;
    MountedPet(const MountedPet&) = delete;
    MountedPet& operator=(const MountedPet&) = delete;

    int slot() const { return slot_; }
    sprite::PetSprite& sprite() const { return *sprite_; }
    media::ClipLibrary* library() const { return library_.get(); }
    // Handed over when the pet leaves, for the roster to shut down.
    std::unique_ptr<media::ClipLibrary> take_library() { return std::move(library_); }
    bool fell_back() const { return fell_back_; }
    std::optional<std::int64_t> generation() const { return generation_; }
    const std::string& character() const { return character_; }
    // The stored screen the pet waits for; empty when it stands on its own.
    const QString& awaiting_screen() const { return awaiting_screen_; }
    void stop_awaiting() { awaiting_screen_.clear(); }

    // --- settings (mounted_pet_settings.cpp) ---------------------------------
    // The pet's one view of the configuration: its own profile's per-pet
    // keys over the main configuration, read once until forgotten.
    const SpriteConfig& settings();
    SettingReader setting_reader();
    // The profile or the main configuration changed: read again at the
    // next use.
    void forget_settings() { settings_.reset(); }
    // One per-pet key into the pet's own profile (slot 0 included; the main
    // configuration file is never written here); the view reads it back at
    // once. False, and nothing written, for a key that is not per pet.
    bool persist_setting(std::string_view key, const json::Json& value);
    // Re-reads the profile and applies its per-pet settings where the pet
    // stands; false when the profile cannot be read or names a character
    // that cannot be worn.
    bool reapply_profile();
    // The one size rule, whichever way the size came: the pet takes the
    // scale when it differs, its feet stay where they stood and its bubble
    // is laid out again for the new size. False when the pet refused it.
    bool set_scale(double scale);
    // Gives the pet another character. The new library is built first and
    // the choice written into the pet's own profile only once it loaded, so
    // a failed switch leaves the pet and every profile as they were. A
    // spawned pet whose character has no assets wears the built-in one and
    // its profile names it; the main pet keeps what it wears.
    bool switch_character(const std::string& character_id);

    // --- speaking (mounted_pet_bubble.cpp) -----------------------------------
    // A line in the pet's own bubble, which follows it; nothing while its
    // bubbles are blocked (suppressed, the pet in flight). True when shown.
    bool say(const QString& text, int duration_ms, const QString& subtitle = {});
    // A decoded picture in the pet's own bubble, under the same rules, and
    // only while the pet can be seen.
    bool show_image(const QImage& image, int duration_ms, double image_scale);
    // The pet and its window are visible.
    bool speech_visible() const;
    // Its bubble, while it stands in a window.
    SpriteBubbleFollower* follower() const { return follower_.get(); }
    // The pet stands in its window: its bubble, in its own style, reported
    // to the alert carrier.
    void stand_in_window();
    // The pet now lives in another composite window.
    void rebind_bubble();
    // Closes the bubble for good (the pet leaves, the shell stops).
    void close_bubble();
    // The profile changed: the view is read again and the bubble takes the
    // style and text scale named there.
    void refresh_bubble_style();
    // What a reaction or a service started from this pet speaks through.
    SpritePetHost& host();
    // A new presenter for a service's answer on this pet.
    std::unique_ptr<SpriteServicePresenter> presenter();
    // What it says to itself; given by the shell as the pet is mounted.
    PetSelfTalk* self_talk() const { return self_talk_.get(); }
    void set_self_talk(std::unique_ptr<PetSelfTalk> talk);
    bool in_flight() const { return in_flight_; }
    void set_in_flight(bool flying) { in_flight_ = flying; }

    // --- acting (mounted_pet_actions.cpp) ------------------------------------
    // After a click that no peek or spin used up: the click sound, then the
    // reaction.
    void on_click(const std::string& click_name);
    // The window's click router for the golden spin: true when the click is
    // used up by a spin.
    bool route_click_golden_spin();
    // Hiding one pet never hides a window; a pet shown while the windows are
    // hidden keeps its clip paused until they show.
    void set_visible(bool visible);
    // To the default corner of the screen it stands on.
    void go_default_corner();
    // Looks at the screen and says what it sees in its own bubble.
    void look_at_screen();

    // The screen the next geometry save names, when one is pending.
    const std::optional<QString>& pending_screen() const { return pending_screen_; }
    void set_pending_screen(std::optional<QString> name) { pending_screen_ = std::move(name); }
    // The geometry record this pet last wrote.
    const std::optional<json::Json>& saved_geometry() const { return saved_geometry_; }
    void set_saved_geometry(json::Json record) { saved_geometry_ = std::move(record); }

  private:
    // The switch without its spin reset; without `persist` no profile is
    // written: the profile itself asked for the character.
    bool wear_character(const std::string& character_id, bool persist);
    void apply_settings(const json::Json& profile);

    int slot_;
    const OverlayShellOptions& options_;
    ScreenTopology& topology_;
    PetStage& stage_;
    std::unique_ptr<media::ClipLibrary> library_;
    std::unique_ptr<sprite::PetSprite> sprite_;
    bool fell_back_;
    std::optional<std::int64_t> generation_;
    std::string character_;
    QString awaiting_screen_;
    std::unique_ptr<SpriteConfig> settings_;
    std::unique_ptr<SpriteBubbleFollower> follower_;
    std::unique_ptr<SpritePetHost> host_;
    std::unique_ptr<PetSelfTalk> self_talk_;
    bool in_flight_ = false;
    std::optional<QString> pending_screen_;
    std::optional<json::Json> saved_geometry_;
};

}  // namespace pet::overlay
