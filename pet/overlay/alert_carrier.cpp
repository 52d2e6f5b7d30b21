#include "pet/overlay/alert_carrier.h"

#include <QScopeGuard>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "pet/base/logging.h"
#include "pet/base/monotonic_clock.h"
#include "pet/bubble/alert_queue.h"
#include "pet/bubble/bubble_gates.h"
#include "pet/overlay/mounted_pet.h"
#include "pet/overlay/overlay_shell.h"
#include "pet/overlay/pet_roster.h"
#include "pet/overlay/screen_topology.h"
#include "pet/overlay/shell_overlay_window.h"
#include "pet/sprite/pet_sprite.h"

namespace pet::overlay {

namespace {

constexpr int FIRST_FRAME_POLL_MS = 200;
// A first frame can take minutes while every clip converts on a loaded
// machine; after this the alert shows where the pet will stand.
constexpr qint64 FIRST_FRAME_WAIT_MS = 180000;
// Ordinary bubbles of lower rank wait this long past a shown bubble.
constexpr double RESERVE_SLACK_S = 2.0;

}  // namespace

AlertCarrier::AlertCarrier(ScreenTopology& topology, PetRoster& roster, SettingReader main_config)
    : topology_(topology), roster_(roster), main_config_(std::move(main_config)) {
    first_frame_poll_.setInterval(FIRST_FRAME_POLL_MS);
    QObject::connect(&first_frame_poll_, &QTimer::timeout, &first_frame_poll_,
                     [this] { poll_first_frame(); });
}

AlertCarrier::~AlertCarrier() {
    close_all();
}

void AlertCarrier::set_clock(Clock clock) {
    clock_ = std::move(clock);
}

double AlertCarrier::monotonic_seconds() const {
    return clock_ ? clock_() : pet::monotonic_seconds();
}

// --- the pets -----------------------------------------------------------------------

sprite::PetSprite* AlertCarrier::main_sprite() const {
    return roster_.main_sprite();
}

bool AlertCarrier::sprite_registered(const sprite::PetSprite* sprite) const {
    return sprite != nullptr && roster_.slot_of(sprite).has_value();
}

OverlayWindow* AlertCarrier::window_of(const sprite::PetSprite* sprite) const {
    ScreenHost* host = sprite ? topology_.host_for_sprite(sprite) : nullptr;
    return host ? &host->overlay() : nullptr;
}

bool AlertCarrier::any_window_visible() const {
    for (ScreenHost* host : topology_.hosts()) {
        if (host->overlay().isVisible()) {
            return true;
        }
    }
    return false;
}

sprite::PetSprite* AlertCarrier::target_sprite() const {
    if (!any_window_visible()) {
        return nullptr;
    }
    sprite::PetSprite* best = nullptr;
    int best_slot = std::numeric_limits<int>::max();
    for (sprite::PetSprite* sprite : roster_.all_sprites()) {
        const std::optional<int> slot = roster_.slot_of(sprite);
        OverlayWindow* window = window_of(sprite);
        // A pet on a hidden window cannot be seen speaking.
        if (!slot || !sprite->visible() || window == nullptr || !window->isVisible()) {
            continue;
        }
        if (*slot < best_slot) {
            best = sprite;
            best_slot = *slot;
        }
    }
    return best;
}

bool AlertCarrier::sprite_in_flight(const sprite::PetSprite* sprite) const {
    const MountedPet* pet = roster_.pet_of(sprite);
    return pet != nullptr && pet->in_flight();
}

bool AlertCarrier::bubble_blocked_for(const sprite::PetSprite* sprite) const {
    return state_.bubble_suppressed || sprite_in_flight(sprite ? sprite : main_sprite());
}

// --- the pets' bubbles as carriers ------------------------------------------------------

SpriteBubbleFollower* AlertCarrier::follower_for(const sprite::PetSprite* sprite) const {
    const MountedPet* pet = roster_.pet_of(sprite);
    return pet ? pet->follower() : nullptr;
}

void AlertCarrier::adopt(SpriteBubbleFollower& follower) {
    connect_hidden(follower);
    // A new pet may be the first that can carry a pending alert.
    sync_alert_copy();
}

void AlertCarrier::connect_hidden(SpriteBubbleFollower& follower) {
    bubble::PetSpeechBubble* bubble = follower.bubble();
    if (bubble == nullptr) {
        return;
    }
    // Once per bubble object: a second connection would advance the queue
    // twice on one hide and silently skip an alert.
    QObject::connect(bubble, &bubble::PetSpeechBubble::hidden_signal, bubble,
                     [this, bubble] { on_bubble_hidden(bubble); });
}

void AlertCarrier::on_leaving(MountedPet& pet) {
    copy_teardown_ = true;
    const auto guard = qScopeGuard([this] { copy_teardown_ = false; });
    if (carrier_ == &pet.sprite()) {
        carrier_ = nullptr;
        carrier_bubble_ = nullptr;
    }
    pet.set_in_flight(false);
    pet.close_bubble();
}

void AlertCarrier::on_left() {
    sync_alert_copy();
}

void AlertCarrier::close_all() {
    copy_teardown_ = true;
    const auto guard = qScopeGuard([this] { copy_teardown_ = false; });
    carrier_ = nullptr;
    carrier_bubble_ = nullptr;
    first_frame_poll_.stop();
    for (const auto& pet : roster_.pets()) {
        pet->close_bubble();
    }
}

void AlertCarrier::windows_hidden() {
    copy_teardown_ = true;
    const auto guard = qScopeGuard([this] { copy_teardown_ = false; });
    for (const auto& pet : roster_.pets()) {
        if (SpriteBubbleFollower* follower = pet->follower()) {
            follower->hide();
        }
    }
}

void AlertCarrier::windows_shown() {
    if (state_.current) {
        sync_alert_copy(true);
    } else {
        pump_alerts_entry();
    }
}

void AlertCarrier::pet_visibility_changed(MountedPet& pet, bool visible) {
    if (!visible) {
        if (carrier_ == &pet.sprite()) {
            carrier_ = nullptr;
            carrier_bubble_ = nullptr;
        }
        copy_teardown_ = true;
        const auto guard = qScopeGuard([this] { copy_teardown_ = false; });
        if (SpriteBubbleFollower* follower = pet.follower()) {
            follower->hide();
        }
    }
    if (state_.current) {
        sync_alert_copy();
    } else if (visible) {
        pump_alerts_entry();
    }
}

void AlertCarrier::on_flight_changed(MountedPet& pet, bool flying) {
    pet.set_in_flight(flying);
    const sprite::PetSprite& sprite = pet.sprite();
    if (flying) {
        if (SpriteBubbleFollower* follower = pet.follower()) {
            // A copy hidden by a flight is only remembered; the landing puts
            // it back.
            copy_teardown_ = true;
            const auto guard = qScopeGuard([this] { copy_teardown_ = false; });
            follower->hide();
        }
        return;
    }
    if (&sprite == main_sprite()) {
        if (speech_bubble() != nullptr) {
            bubble::restore_after_suppression(*this);
        }
    } else if (&sprite == carrier_ && !bubble::bubble_blocked(*this)) {
        sync_alert_copy(true);
    }
}

// --- presenting --------------------------------------------------------------------------

bool AlertCarrier::show_bubble(const QString& text, int duration_ms,
                               const FollowerShowOptions& options, bool reserve) {
    sprite::PetSprite* target = target_sprite();
    if (target == nullptr || bubble_blocked_for(nullptr)) {
        return false;
    }
    SpriteBubbleFollower* follower = follower_for(target);
    if (follower == nullptr || follower->bubble() == nullptr) {
        return false;
    }
    const bool keeps = options.sticky || !options.buttons.empty();
    if (state_.current && !keeps) {
        // Ordinary bubbles yield to alerts.
        return false;
    }
    if (keeps) {
        state_.sticky_bubble_active = true;
        state_.sticky_text = text;
        state_.sticky_subtitle = options.subtitle;
        state_.sticky_subtitle_rich = options.subtitle_rich;
        state_.sticky_buttons = options.buttons;
        FollowerShowOptions sticky = options;
        sticky.sticky = true;
        return follower->show(text, 0, sticky);
    }
    if (reserve) {
        hold_bubble(duration_ms / 1000.0 + RESERVE_SLACK_S);
    }
    return follower->show(text, duration_ms, options);
}

void AlertCarrier::hold_bubble(double seconds) {
    if (!std::isfinite(seconds)) {
        return;
    }
    busy_until_ = std::max(busy_until_, monotonic_seconds() + std::max(0.0, seconds));
}

// --- bubble::PetHost -------------------------------------------------------------------------

bool AlertCarrier::is_visible() const {
    return target_sprite() != nullptr;
}

double AlertCarrier::scale() const {
    sprite::PetSprite* target = target_sprite();
    const double value = target ? target->scale() : 1.0;
    return value > 0.0 ? value : 1.0;
}

bubble::HostBubble* AlertCarrier::speech_bubble() {
    SpriteBubbleFollower* follower = follower_for(target_sprite());
    return follower ? follower->handle() : nullptr;
}

QRect AlertCarrier::bubble_anchor_rect() const {
    SpriteBubbleFollower* follower = follower_for(target_sprite());
    return follower ? follower->anchor() : QRect();
}

sprite::PetSprite* AlertCarrier::owner_of(const bubble::HostBubble* bubble) const {
    for (const auto& pet : roster_.pets()) {
        SpriteBubbleFollower* follower = pet->follower();
        if (bubble != nullptr && follower != nullptr && follower->handle() == bubble) {
            return follower->sprite();
        }
    }
    return nullptr;
}

std::optional<QRect> AlertCarrier::bubble_anchor_rect_for(bubble::HostBubble& bubble) {
    if (SpriteBubbleFollower* follower = follower_for(owner_of(&bubble))) {
        return follower->anchor();
    }
    return bubble_anchor_rect();
}

json::Json AlertCarrier::config_value(std::string_view key, const json::Json& fallback) const {
    return main_config_ ? main_config_(key, fallback) : fallback;
}

bool AlertCarrier::waiting_for_first_frame() {
    sprite::PetSprite* sprite = target_sprite();
    if (sprite == nullptr || sprite_current_pixmap(*sprite)) {
        // A pet mounted later waits for its own first frame.
        first_frame_waited_.invalidate();
        return false;
    }
    if (!first_frame_waited_.isValid()) {
        first_frame_waited_.start();
    }
    return first_frame_waited_.elapsed() < FIRST_FRAME_WAIT_MS;
}

bool AlertCarrier::own_bubble_blocked() {
    return bubble_blocked_for(nullptr) || waiting_for_first_frame();
}

void AlertCarrier::poll_first_frame() {
    if (state_.queue.empty() || state_.current || !is_visible()) {
        // A later alert pumps what is left.
        first_frame_poll_.stop();
        return;
    }
    if (bubble::bubble_blocked(*this)) {
        return;
    }
    first_frame_poll_.stop();
    pump_alerts_entry();
}

}  // namespace pet::overlay
