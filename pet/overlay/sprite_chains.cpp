#include "pet/overlay/sprite_chains.h"

#include <chrono>
#include <exception>
#include <utility>

#include "pet/base/config_value_rules.h"
#include "pet/base/logging.h"
#include "pet/base/monotonic_clock.h"
#include "pet/motion/sing_anim.h"
#include "pet/sprite/behavior_controller.h"
#include "pet/sprite/golden_spin.h"
#include "pet/sprite/pet_sprite.h"

namespace pet::overlay {

using motion::BehaviorState;

bool one_shot_playing(sprite::BehaviorController* behavior, const sprite::PetSprite& sprite) {
    if (!behavior) {
        return false;
    }
    const std::optional<BehaviorState> state = behavior->state_of(sprite);
    return state == BehaviorState::Acts || state == BehaviorState::Click ||
           state == BehaviorState::Move;
}

// --- music singing ----------------------------------------------------------------

MusicSinging::MusicSinging(Hooks hooks, QObject* parent)
    : QObject(parent), hooks_(std::move(hooks)) {
    if (!hooks_.detector) {
        hooks_.detector = std::make_shared<music::NoMusicDetector>();
    }
    timer_.setInterval(bubble::MUSIC_SING_POLL_MS);
    connect(&timer_, &QTimer::timeout, this, [this] { check(); });
    enabled_ = read_enabled();
}

bool MusicSinging::read_enabled() const {
    return music_feature_active() && hooks_.config &&
           config::is_truthy(hooks_.config("music_sing_enabled", json::Json(false)));
}

void MusicSinging::sync() {
    enabled_ = read_enabled();
    if (!enabled_) {
        timer_.stop();
        state_ = {};
        return;
    }
    // Hidden pets start polling when they are shown again.
    if (is_visible()) {
        bubble::start_music_sing_polling(*this);
    }
}

void MusicSinging::set_instrumental_playing(bool on) {
    instrumental_ = on;
    if (on) {
        state_ = {};
    }
}

sprite::BehaviorController* MusicSinging::behavior_of(sprite::PetSprite* sprite) const {
    return sprite && hooks_.behavior ? hooks_.behavior(*sprite) : nullptr;
}

void MusicSinging::tick(const std::vector<sprite::PetSprite*>&, double) {
    sprite::PetSprite* main = hooks_.main_sprite ? hooks_.main_sprite() : nullptr;
    sprite::BehaviorController* behavior = behavior_of(main);
    if (!main || !behavior) {
        return;
    }
    if (!state_.active) {
        was_singing_ = false;
        return;
    }
    const std::optional<BehaviorState> state = behavior->state_of(*main);
    if (state == BehaviorState::Acts &&
        behavior->anim_of(*main) == std::string(motion::SING_ANIM)) {
        was_singing_ = true;
    } else if (was_singing_ && state == BehaviorState::Idle) {
        switch_animation(QString::fromUtf8(motion::SING_ANIM));
    } else {
        was_singing_ = false;
    }
}

bool MusicSinging::is_visible() const {
    return hooks_.visible && hooks_.visible();
}

double MusicSinging::monotonic_seconds() const {
    if (hooks_.clock) {
        return hooks_.clock();
    }
    return pet::monotonic_seconds();
}

bool MusicSinging::music_feature_active() const {
    return hooks_.feature_active && hooks_.feature_active();
}

bool MusicSinging::dragging() const {
    return hooks_.dragging && hooks_.dragging();
}

bool MusicSinging::one_shot_playing() const {
    sprite::PetSprite* target = hooks_.target ? hooks_.target() : nullptr;
    return target && overlay::one_shot_playing(behavior_of(target), *target);
}

void MusicSinging::switch_animation(const QString& name) {
    sprite::PetSprite* target = hooks_.target ? hooks_.target() : nullptr;
    if (sprite::BehaviorController* behavior = behavior_of(target)) {
        behavior->play_once(*target, name.toStdString());
    }
}

json::Json MusicSinging::config_value(std::string_view key, const json::Json& fallback) const {
    return hooks_.config ? hooks_.config(key, fallback) : fallback;
}

void MusicSinging::set_browser_media_enabled(bool on) {
    hooks_.detector->set_browser_media_enabled(on);
}

bool MusicSinging::is_music_playing() {
    return hooks_.detector->is_music_playing();
}

void MusicSinging::start_music_sing_timer(int interval_ms) {
    timer_.start(interval_ms);
}

void MusicSinging::check_music_sing_soon() {
    QTimer::singleShot(0, this, [this] { check(); });
}

// --- the agent link's animations --------------------------------------------------

bool LinkAnimations::busy() const {
    sprite::PetSprite* target = hooks_.target ? hooks_.target() : nullptr;
    return target && hooks_.behavior && one_shot_playing(hooks_.behavior(*target), *target);
}

void LinkAnimations::request(const std::string& name) {
    if (name.empty()) {
        return;
    }
    log::info("overlay: 联动动作请求 " + name);
    pending_ = name;
    if (!busy()) {
        play_pending();
    }
}

const sprite::BehaviorPools* LinkAnimations::target_pools() const {
    sprite::PetSprite* target = hooks_.target ? hooks_.target() : nullptr;
    sprite::BehaviorController* behavior =
        target && hooks_.behavior ? hooks_.behavior(*target) : nullptr;
    media::ClipLibrary* library = target ? target->library() : nullptr;
    return behavior && library ? &behavior->categories(*library) : nullptr;
}

std::vector<std::string> LinkAnimations::acts() const {
    const sprite::BehaviorPools* pools = target_pools();
    return pools ? pools->acts : std::vector<std::string>();
}

std::vector<std::string> LinkAnimations::idles() const {
    const sprite::BehaviorPools* pools = target_pools();
    return pools ? pools->idles : std::vector<std::string>();
}

void LinkAnimations::play_pending() {
    const std::optional<std::string> name = std::exchange(pending_, std::nullopt);
    sprite::PetSprite* target = hooks_.target ? hooks_.target() : nullptr;
    sprite::BehaviorController* behavior =
        target && hooks_.behavior ? hooks_.behavior(*target) : nullptr;
    // A request the pet refuses is gone.
    if (name && behavior) {
        behavior->play_once(*target, *name);
    }
}

void LinkAnimations::release_armed_spin() {
    if (!hooks_.spin) {
        return;
    }
    sprite::PetSprite* target = hooks_.spin->target();
    if (target != spin_watched_.data()) {
        spin_watched_ = target;
        spin_was_busy_ = false;
    }
    if (!target) {
        return;
    }
    const bool busy = hooks_.behavior && one_shot_playing(hooks_.behavior(*target), *target);
    if (spin_was_busy_ && !busy) {
        hooks_.spin->controller().consume_click_finished();
    }
    spin_was_busy_ = busy;
}

void LinkAnimations::tick(const std::vector<sprite::PetSprite*>&, double) {
    // Every pet can be the spin's target, not only the one the link
    // animations play on.
    release_armed_spin();
    const bool now_busy = busy();
    const bool fell = was_busy_ && !now_busy;
    was_busy_ = now_busy;
    if (!fell) {
        return;
    }
    if (pending_) {
        play_pending();
        return;
    }
    if (!next_) {
        return;
    }
    try {
        if (const std::optional<std::string> next = next_(); next && !next->empty()) {
            request(*next);
        }
    } catch (const std::exception& error) {
        log::debug(std::string("overlay: 联动动作链取下一个动作失败: ") + error.what());
    }
}

}  // namespace pet::overlay
