#include "pet/overlay/overlay_bubbles.h"

#include <QScopeGuard>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <limits>

#include "pet/base/logging.h"
#include "pet/bubble/alert_queue.h"
#include "pet/bubble/bubble_gates.h"
#include "pet/config_schema/typed_read.h"
#include "pet/overlay/mounted_pet.h"
#include "pet/overlay/overlay_shell.h"
#include "pet/overlay/pet_roster.h"
#include "pet/overlay/screen_topology.h"
#include "pet/overlay/shell_overlay_window.h"
#include "pet/overlay/sprite_pet_host.h"
#include "pet/sprite/pet_sprite.h"

namespace pet::overlay {

namespace {

constexpr int FIRST_FRAME_POLL_MS = 200;
// A first frame can take minutes while every clip converts on a loaded
// machine; after this the alert shows where the pet will stand.
constexpr qint64 FIRST_FRAME_WAIT_MS = 180000;
// Ordinary bubbles of lower rank wait this long past a shown bubble.
constexpr double RESERVE_SLACK_S = 2.0;

double steady_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// 0 or a missing value counts as 100; clamped to 0.5..3.0.
double bubble_text_scale(const json::Json& raw) {
    double percent = 100.0;
    if (raw.is_number()) {
        percent = raw.get<double>();
    }
    if (!std::isfinite(percent) || percent == 0.0) {
        percent = 100.0;
    }
    return std::clamp(percent / 100.0, 0.5, 3.0);
}

}  // namespace

OverlayBubbles::OverlayBubbles(ScreenTopology& topology, PetRoster& roster,
                               std::filesystem::path config_dir, motion::SettingReader main_config)
    : topology_(topology),
      roster_(roster),
      config_dir_(std::move(config_dir)),
      main_config_(std::move(main_config)) {
    first_frame_poll_.setInterval(FIRST_FRAME_POLL_MS);
    QObject::connect(&first_frame_poll_, &QTimer::timeout, &first_frame_poll_,
                     [this] { poll_first_frame(); });
}

OverlayBubbles::~OverlayBubbles() {
    close_all();
}

void OverlayBubbles::set_clock(Clock clock) {
    clock_ = std::move(clock);
}

double OverlayBubbles::monotonic_seconds() const {
    return clock_ ? clock_() : steady_seconds();
}

// --- the pets -----------------------------------------------------------------------

motion::PetSprite* OverlayBubbles::main_sprite() const {
    return roster_.main_sprite();
}

bool OverlayBubbles::sprite_registered(const motion::PetSprite* sprite) const {
    return sprite != nullptr && roster_.slot_of(sprite).has_value();
}

OverlayWindow* OverlayBubbles::window_of(const motion::PetSprite* sprite) const {
    ScreenHost* host = sprite ? topology_.host_for_sprite(sprite) : nullptr;
    return host ? &host->overlay() : nullptr;
}

bool OverlayBubbles::any_window_visible() const {
    for (ScreenHost* host : topology_.hosts()) {
        if (host->overlay().isVisible()) {
            return true;
        }
    }
    return false;
}

motion::PetSprite* OverlayBubbles::target_sprite() const {
    if (!any_window_visible()) {
        return nullptr;
    }
    motion::PetSprite* best = nullptr;
    int best_slot = std::numeric_limits<int>::max();
    for (motion::PetSprite* sprite : roster_.all_sprites()) {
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

bool OverlayBubbles::sprite_speech_visible(const motion::PetSprite* sprite) const {
    if (!sprite_registered(sprite) || !sprite->visible() || target_sprite() == nullptr) {
        return false;
    }
    OverlayWindow* window = window_of(sprite);
    return window != nullptr && window->isVisible();
}

bool OverlayBubbles::sprite_in_flight(const motion::PetSprite* sprite) const {
    const MountedPet* pet = roster_.pet_of(sprite);
    return pet != nullptr && pet->in_flight();
}

bool OverlayBubbles::bubble_blocked_for(const motion::PetSprite* sprite) const {
    return state_.bubble_suppressed || sprite_in_flight(sprite ? sprite : main_sprite());
}

// --- followers ---------------------------------------------------------------------------

SpriteBubbleFollower* OverlayBubbles::follower_for(const motion::PetSprite* sprite) const {
    const MountedPet* pet = roster_.pet_of(sprite);
    return pet ? pet->follower() : nullptr;
}

void OverlayBubbles::apply_style(SpriteBubbleFollower& follower, const motion::PetSprite* sprite) {
    bubble::PetSpeechBubble* bubble = follower.bubble();
    if (bubble == nullptr) {
        return;
    }
    const SpriteConfig& cfg = sprite_config(sprite);
    bubble->set_text_scale(bubble_text_scale(cfg.get("bubble_text_scale", json::Json(100))));
}

void OverlayBubbles::refresh_sprite_bubble_style(motion::PetSprite& sprite) {
    if (MountedPet* pet = roster_.pet_of(&sprite)) {
        pet->forget_settings();
    }
    if (&sprite == main_sprite()) {
        absent_config_.reset();
    }
    SpriteBubbleFollower* follower = follower_for(&sprite);
    if (follower == nullptr || follower->bubble() == nullptr) {
        return;
    }
    const json::Json style_value =
        sprite_config(&sprite).get("self_talk_bubble_style", json::Json(""));
    const QString style = style_value.is_string()
                              ? QString::fromStdString(style_value.get<std::string>())
                              : QString();
    follower->bubble()->set_style(style.isEmpty() ? QString::fromLatin1(DEFAULT_SPRITE_BUBBLE_STYLE)
                                                  : style);
    apply_style(*follower, &sprite);
    try {
        follower->refresh_anchor();
    } catch (const std::exception&) {
        log::debug("overlay: 气泡锚点刷新失败");
    }
}

void OverlayBubbles::ensure_follower(motion::PetSprite& sprite) {
    MountedPet* pet = roster_.pet_of(&sprite);
    if (pet == nullptr || pet->follower() != nullptr) {
        return;
    }
    OverlayWindow* window = window_of(&sprite);
    if (window == nullptr) {
        log::debug("overlay: 子 sprite 气泡建失败（无宿主窗）");
        return;
    }
    const SpriteConfig& cfg = sprite_config(&sprite);
    QString style;
    const json::Json style_value = cfg.get("self_talk_bubble_style", json::Json(""));
    if (style_value.is_string()) {
        style = QString::fromStdString(style_value.get<std::string>());
    }
    auto follower = std::make_unique<SpriteBubbleFollower>(window, &sprite, style, nullptr,
                                                           [this] { return monotonic_seconds(); });
    apply_style(*follower, &sprite);
    connect_hidden(*follower);
    pet->set_follower(std::move(follower));
    // A new pet may be the first that can carry a pending alert.
    sync_alert_copy();
}

void OverlayBubbles::connect_hidden(SpriteBubbleFollower& follower) {
    bubble::PetSpeechBubble* bubble = follower.bubble();
    if (bubble == nullptr) {
        return;
    }
    // Once per bubble object: a second connection would advance the queue
    // twice on one hide and silently skip an alert.
    QObject::connect(bubble, &bubble::PetSpeechBubble::hidden_signal, bubble,
                     [this, bubble] { on_bubble_hidden(bubble); });
}

void OverlayBubbles::on_leaving(motion::PetSprite& sprite) {
    copy_teardown_ = true;
    const auto guard = qScopeGuard([this] { copy_teardown_ = false; });
    if (carrier_ == &sprite) {
        carrier_ = nullptr;
        carrier_bubble_ = nullptr;
    }
    MountedPet* pet = roster_.pet_of(&sprite);
    if (pet == nullptr) {
        return;
    }
    pet->set_in_flight(false);
    if (std::unique_ptr<SpriteBubbleFollower> follower = pet->take_follower()) {
        follower->close();
    }
}

void OverlayBubbles::on_left() {
    sync_alert_copy();
}

void OverlayBubbles::rebind_follower(motion::PetSprite& sprite) {
    SpriteBubbleFollower* follower = follower_for(&sprite);
    OverlayWindow* window = window_of(&sprite);
    if (follower == nullptr || window == nullptr) {
        return;
    }
    follower->rebind(window, window->geometry().topLeft());
}

void OverlayBubbles::close_all() {
    copy_teardown_ = true;
    const auto guard = qScopeGuard([this] { copy_teardown_ = false; });
    carrier_ = nullptr;
    carrier_bubble_ = nullptr;
    first_frame_poll_.stop();
    for (const auto& pet : roster_.pets()) {
        if (std::unique_ptr<SpriteBubbleFollower> follower = pet->take_follower()) {
            follower->close();
        }
    }
}

void OverlayBubbles::windows_hidden() {
    copy_teardown_ = true;
    const auto guard = qScopeGuard([this] { copy_teardown_ = false; });
    for (const auto& pet : roster_.pets()) {
        if (SpriteBubbleFollower* follower = pet->follower()) {
            follower->hide();
        }
    }
}

void OverlayBubbles::windows_shown() {
    if (state_.current) {
        sync_alert_copy(true);
    } else {
        pump_alerts_entry();
    }
}

void OverlayBubbles::sprite_visibility_changed(motion::PetSprite& sprite, bool visible) {
    if (!visible) {
        if (carrier_ == &sprite) {
            carrier_ = nullptr;
            carrier_bubble_ = nullptr;
        }
        copy_teardown_ = true;
        const auto guard = qScopeGuard([this] { copy_teardown_ = false; });
        hide_bubble_for_sprite(&sprite);
    }
    if (state_.current) {
        sync_alert_copy();
    } else if (visible) {
        pump_alerts_entry();
    }
}

void OverlayBubbles::on_flight_changed(motion::PetSprite& sprite, bool flying) {
    MountedPet* pet = roster_.pet_of(&sprite);
    if (pet != nullptr) {
        pet->set_in_flight(flying);
    }
    if (flying) {
        if (SpriteBubbleFollower* follower = follower_for(&sprite)) {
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

bool OverlayBubbles::show_bubble(const QString& text, int duration_ms,
                                 const FollowerShowOptions& options, bool reserve) {
    motion::PetSprite* target = target_sprite();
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

bool OverlayBubbles::show_bubble_text_for(motion::PetSprite* sprite, const QString& text,
                                          int duration_ms, const FollowerShowOptions& options) {
    if (!sprite_registered(sprite)) {
        return false;
    }
    SpriteBubbleFollower* follower = follower_for(sprite);
    return follower != nullptr && follower->show(text, duration_ms, options);
}

void OverlayBubbles::hide_bubble_for_sprite(motion::PetSprite* sprite) {
    if (SpriteBubbleFollower* follower = follower_for(sprite)) {
        follower->hide();
    }
}

void OverlayBubbles::hold_bubble(double seconds) {
    if (!std::isfinite(seconds)) {
        return;
    }
    busy_until_ = std::max(busy_until_, monotonic_seconds() + std::max(0.0, seconds));
}

// --- per-sprite companions ------------------------------------------------------------------

const SpriteConfig& OverlayBubbles::sprite_config(const motion::PetSprite* sprite) {
    const motion::PetSprite* main = main_sprite();
    if (sprite == nullptr && main != nullptr) {
        sprite = main;
    }
    if (sprite == nullptr) {
        // Slot 0's settings can be read without a sprite.
        if (!absent_config_) {
            absent_config_ = std::make_unique<SpriteConfig>(0, config_dir_, main_config_);
        }
        return *absent_config_;
    }
    if (MountedPet* pet = roster_.pet_of(sprite)) {
        return pet->settings();
    }
    // A sprite of no pet reads the factory defaults of per-pet keys.
    if (!stray_config_) {
        stray_config_ = std::make_unique<SpriteConfig>(std::nullopt, config_dir_, main_config_);
    }
    return *stray_config_;
}

void OverlayBubbles::invalidate_sprite_configs() {
    for (const auto& pet : roster_.pets()) {
        pet->forget_settings();
    }
    absent_config_.reset();
    stray_config_.reset();
}

SpritePetHost& OverlayBubbles::sprite_host(motion::PetSprite& sprite) {
    MountedPet* pet = roster_.pet_of(&sprite);
    Q_ASSERT(pet != nullptr);
    return pet->host(*this);
}

std::unique_ptr<SpriteServicePresenter> OverlayBubbles::sprite_presenter(
    motion::PetSprite* sprite) {
    if (sprite == nullptr) {
        sprite = main_sprite();
    }
    MountedPet* pet = roster_.pet_of(sprite);
    if (pet == nullptr) {
        return nullptr;
    }
    return std::make_unique<SpriteServicePresenter>(*this, *pet);
}

// --- bubble::PetHost -------------------------------------------------------------------------

bool OverlayBubbles::is_visible() const {
    return target_sprite() != nullptr;
}

double OverlayBubbles::scale() const {
    motion::PetSprite* target = target_sprite();
    const double value = target ? target->scale() : 1.0;
    return value > 0.0 ? value : 1.0;
}

bubble::HostBubble* OverlayBubbles::speech_bubble() {
    SpriteBubbleFollower* follower = follower_for(target_sprite());
    return follower ? follower->handle() : nullptr;
}

QRect OverlayBubbles::bubble_anchor_rect() const {
    SpriteBubbleFollower* follower = follower_for(target_sprite());
    return follower ? follower->anchor() : QRect();
}

motion::PetSprite* OverlayBubbles::owner_of(const bubble::HostBubble* bubble) const {
    for (const auto& pet : roster_.pets()) {
        SpriteBubbleFollower* follower = pet->follower();
        if (bubble != nullptr && follower != nullptr && follower->handle() == bubble) {
            return follower->sprite();
        }
    }
    return nullptr;
}

std::optional<QRect> OverlayBubbles::bubble_anchor_rect_for(bubble::HostBubble& bubble) {
    if (SpriteBubbleFollower* follower = follower_for(owner_of(&bubble))) {
        return follower->anchor();
    }
    return bubble_anchor_rect();
}

json::Json OverlayBubbles::config_value(std::string_view key, const json::Json& fallback) const {
    return main_config_ ? main_config_(key, fallback) : fallback;
}

bool OverlayBubbles::waiting_for_first_frame() {
    motion::PetSprite* sprite = target_sprite();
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

bool OverlayBubbles::own_bubble_blocked() {
    return bubble_blocked_for(nullptr) || waiting_for_first_frame();
}

void OverlayBubbles::poll_first_frame() {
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
