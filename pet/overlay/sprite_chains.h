// What a pet does beyond its own animation chain while music plays or an
// agent works. The behaviour controllers have no callback for the end of
// an animation, so both chains are extra controllers of the tick driver
// that watch behaviour states every tick and act on their edges: singing
// goes on after the sing animation ends, and the agent link's next
// animation starts when the current one-shot ends. GUI thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pet/bubble/music_sing.h"
#include "pet/music/music_detector.h"
#include "pet/overlay/overlay_seams.h"
#include "pet/sprite/slingshot_controller.h"

namespace pet::sprite {
class BehaviorController;
struct BehaviorPools;
class GoldenSpinSpriteHost;
class PetSprite;
}  // namespace pet::sprite

namespace pet::overlay {

using BehaviorOf = std::function<sprite::BehaviorController*(sprite::PetSprite&)>;

// The pet plays an action, a click or a walk once.
bool one_shot_playing(sprite::BehaviorController* behavior, const sprite::PetSprite& sprite);

class MusicSinging final : public QObject,
                           public bubble::MusicSingHost,
                           public TickExtraController {
    Q_OBJECT

  public:
    struct Hooks {
        // The feature module "music".
        std::function<bool()> feature_active;
        // The main configuration: "music_sing_enabled",
        // "music_sing_grace_seconds", "music_browser_media_enabled".
        SettingReader config;
        // Never music without one.
        std::shared_ptr<music::MusicDetector> detector;
        // Some window and some pet shown.
        std::function<bool()> visible;
        // A pet is held by the pointer.
        std::function<bool()> dragging;
        // The pet that sings (the one the shell speaks through), and the
        // main pet whose sing animation the chain watches.
        std::function<sprite::PetSprite*()> target;
        std::function<sprite::PetSprite*()> main_sprite;
        BehaviorOf behavior;
        std::function<double()> clock;
    };

    explicit MusicSinging(Hooks hooks, QObject* parent = nullptr);

    bool singing() const { return state_.active; }
    bool polling() const { return timer_.isActive(); }
    // The switch and the module are read again: off stops the polls and
    // the singing; on starts them while the pets are shown.
    void sync();
    // The pets were hidden or the shell stops.
    void stop_polling() { timer_.stop(); }
    // A track without lyrics is not sung.
    void set_instrumental_playing(bool on);
    // One poll.
    void check() { bubble::check_music_sing(*this); }

    // The chain: the main pet sings again each time its sing animation ends
    // while the music lasts; a click, drag or throw that takes over ends
    // that until the music stops for the grace time and starts again.
    void tick(const std::vector<sprite::PetSprite*>& sprites, double dt) override;

    // --- the music-sing host ---------------------------------------------
    bubble::MusicSingState& music_sing_state() override { return state_; }
    bool is_visible() const override;
    double monotonic_seconds() const override;
    bool music_feature_active() const override;
    bool music_sing_enabled() const override { return enabled_; }
    bool instrumental_playing() const override { return instrumental_; }
    bool dragging() const override;
    bool one_shot_playing() const override;
    void switch_animation(const QString& name) override;
    json::Json config_value(std::string_view key, const json::Json& fallback) const override;
    void set_browser_media_enabled(bool on) override;
    bool is_music_playing() override;
    void start_music_sing_timer(int interval_ms) override;
    void check_music_sing_soon() override;

  private:
    sprite::BehaviorController* behavior_of(sprite::PetSprite* sprite) const;
    bool read_enabled() const;

    Hooks hooks_;
    bubble::MusicSingState state_;
    bool enabled_ = false;
    bool instrumental_ = false;
    bool was_singing_ = false;
    QTimer timer_;
};

class LinkAnimations final : public TickExtraController {
  public:
    // The next animation while an agent works, else nothing.
    using NextProvider = std::function<std::optional<std::string>()>;

    struct Hooks {
        // The pet the link animations play on.
        std::function<sprite::PetSprite*()> target;
        BehaviorOf behavior;
        // The one golden spin: a turn armed by a click starts when its
        // target's click animation ends.
        sprite::GoldenSpinSpriteHost* spin = nullptr;
    };

    explicit LinkAnimations(Hooks hooks) : hooks_(std::move(hooks)) {}

    // The newest request replaces an older one; it plays at once unless
    // the target is busy with a one-shot, and then when that ends.
    void request(const std::string& name);
    void clear_pending() { pending_.reset(); }
    // Back to the idle chain: a waiting request is dropped, a one-shot
    // playing finishes first.
    void request_idle() { pending_.reset(); }
    // The action and idle animations of the pet they play on.
    std::vector<std::string> acts() const;
    std::vector<std::string> idles() const;
    const std::optional<std::string>& pending() const { return pending_; }
    void set_next_provider(NextProvider provider) { next_ = std::move(provider); }
    bool busy() const;

    void tick(const std::vector<sprite::PetSprite*>& sprites, double dt) override;

  private:
    void play_pending();
    void release_armed_spin();
    const sprite::BehaviorPools* target_pools() const;

    Hooks hooks_;
    std::optional<std::string> pending_;
    NextProvider next_;
    bool was_busy_ = false;
    QPointer<sprite::PetSprite> spin_watched_;
    bool spin_was_busy_ = false;
};

}  // namespace pet::overlay
