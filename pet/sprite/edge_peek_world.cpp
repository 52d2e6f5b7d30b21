#include "pet/sprite/edge_peek_world.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "pet/base/logging.h"
#include "pet/sprite/pet_sprite.h"
#include "pet/sprite/window_effects.h"

namespace pet::sprite {

namespace {

bool is_tween(ProbeMode mode) {
    return mode == ProbeMode::Entering || mode == ProbeMode::Straightening ||
           mode == ProbeMode::Returning;
}

bool arms_reentry(ProbeCancelReason reason) {
    return reason == ProbeCancelReason::CollisionThrow || reason == ProbeCancelReason::Throw;
}

QString rect_text(const QRect& r) {
    return QStringLiteral("(%1, %2, %3, %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Time since the last countdown or rest update; a clock stepping back
// counts as no time.
double elapsed_since(double last, double now) {
    return std::max(0.0, now - last);
}

}  // namespace

QString probe_cancel_reason_name(ProbeCancelReason reason) {
    switch (reason) {
        case ProbeCancelReason::Unspecified:
            return QString();
        case ProbeCancelReason::DragAway:
            return QStringLiteral("drag_away");
        case ProbeCancelReason::Throw:
            return QStringLiteral("throw");
        case ProbeCancelReason::CollisionThrow:
            return QStringLiteral("collision_throw");
        case ProbeCancelReason::FeatureOff:
            return QStringLiteral("feature_off");
        case ProbeCancelReason::Removed:
            return QStringLiteral("removed");
        case ProbeCancelReason::ReturnCorner:
            return QStringLiteral("return_corner");
    }
    return QString();
}

bool sprite_at_rest(const PetSprite& sprite) {
    if (sprite.interaction_state() != motion::InteractionState::Normal || sprite.dragging()) {
        return false;
    }
    const QPointF v = sprite.velocity();
    return std::hypot(v.x(), v.y()) <= motion::EDGE_REST_SPEED_EPS;
}

SpriteEdgeProbeWorld::SpriteEdgeProbeWorld(ProbeEnabledReader enabled, const QRect& bounds,
                                           motion::MotionClock clock)
    : enabled_(std::move(enabled)),
      bounds_(bounds),
      clock_(motion::clock_or_monotonic(std::move(clock))) {}

bool SpriteEdgeProbeWorld::enabled() const {
    if (!enabled_) {
        return false;
    }
    try {
        return enabled_();
    } catch (const std::exception& error) {
        log::debug(std::string("[边缘探头] 读取 edge_probe_enabled 失败: ") + error.what());
    } catch (...) {
        log::debug("[边缘探头] 读取 edge_probe_enabled 失败");
    }
    return false;
}

bool SpriteEdgeProbeWorld::accepts_events() const {
    return !paused_ && enabled();
}

SpriteEdgeProbeWorld::Entry SpriteEdgeProbeWorld::fresh_entry(PetSprite& sprite, double now) const {
    Entry entry;
    entry.sprite = &sprite;
    entry.tween.start = now;
    entry.last_tick_time = now;
    return entry;
}

SpriteEdgeProbeWorld::Entry* SpriteEdgeProbeWorld::find(const PetSprite& sprite) {
    const auto it = entries_.find(&sprite);
    if (it == entries_.end()) {
        return nullptr;
    }
    if (!it->second.sprite) {
        // Left by a sprite deleted without forget whose address came back.
        entries_.erase(it);
        return nullptr;
    }
    return &it->second;
}

bool SpriteEdgeProbeWorld::active() const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [](const auto& item) { return item.second.mode != ProbeMode::Off; });
}

bool SpriteEdgeProbeWorld::is_probing(const PetSprite& sprite) const {
    const auto mode = mode_of(sprite);
    return mode && *mode != ProbeMode::Off;
}

std::optional<ProbeMode> SpriteEdgeProbeWorld::mode_of(const PetSprite& sprite) const {
    const auto it = entries_.find(&sprite);
    if (it == entries_.end()) {
        return std::nullopt;
    }
    return it->second.mode;
}

// --- tick --------------------------------------------------------------------

void SpriteEdgeProbeWorld::tick(const std::vector<PetSprite*>& sprites, double /*dt*/) {
    if (paused_) {
        return;
    }
    if (!enabled()) {
        if (!entries_.empty()) {
            cancel_all(ProbeCancelReason::FeatureOff);
        }
        return;
    }
    const double now = this->now();
    for (PetSprite* sprite : sprites) {
        if (sprite == nullptr) {
            continue;
        }
        Entry* entry = find(*sprite);
        if (entry != nullptr && entry->mode != ProbeMode::Off) {
            peek_step(*sprite, *entry, now);
        } else if (entry != nullptr && entry->reentry_remaining > 0.0) {
            reentry_step(*sprite, *entry, now);
        } else {
            pre_entry_step(*sprite, now);
        }
    }
}

void SpriteEdgeProbeWorld::pre_entry_step(PetSprite& sprite, double now) {
    if (!sprite_at_rest(sprite) || !motion::edge_side_at_rest(sprite.body_rect(), bounds_)) {
        entries_.erase(&sprite);
        return;
    }
    auto [it, created] = entries_.try_emplace(&sprite, fresh_entry(sprite, now));
    Entry& entry = it->second;
    entry.rest_seconds += elapsed_since(entry.last_tick_time, now);
    entry.last_tick_time = now;
    if (entry.rest_seconds >= motion::EDGE_REST_SECONDS) {
        enter(sprite, entry, now);
    }
}

void SpriteEdgeProbeWorld::reentry_step(PetSprite& sprite, Entry& entry, double now) {
    entry.reentry_remaining =
        std::max(0.0, entry.reentry_remaining - elapsed_since(entry.last_tick_time, now));
    entry.last_tick_time = now;
    if (entry.reentry_remaining > 0.0) {
        return;
    }
    // The countdown was the wait: no second rest period on top of it.
    if (sprite_at_rest(sprite) && motion::edge_side_at_rest(sprite.body_rect(), bounds_)) {
        enter(sprite, entry, now);
    } else {
        entries_.erase(&sprite);
    }
}

void SpriteEdgeProbeWorld::peek_step(PetSprite& sprite, Entry& entry, double now) {
    if (sprite.interaction_state() == motion::InteractionState::Thrown) {
        cancel(sprite, ProbeCancelReason::Throw);
        return;
    }
    if (sprite.interaction_state() != motion::InteractionState::Normal || sprite.dragging()) {
        cancel(sprite, ProbeCancelReason::DragAway);
        return;
    }
    if (is_tween(entry.mode)) {
        tween_step(sprite, entry, now);
    } else if (entry.mode == ProbeMode::Straightened) {
        entry.idle_remaining =
            std::max(0.0, entry.idle_remaining - elapsed_since(entry.last_tick_time, now));
        entry.last_tick_time = now;
        if (entry.idle_remaining <= 0.0 && entry.side) {
            begin_tween(entry, ProbeMode::Returning, motion::EDGE_RETURN_MS,
                        motion::peek_pose(*entry.side), now);
        }
    }
}

void SpriteEdgeProbeWorld::tween_step(PetSprite& sprite, Entry& entry, double now) {
    const motion::TweenSample sample = motion::sample_tween(entry.tween, now);
    entry.pose = sample.pose;
    apply_pose(sprite, entry);
    if (!sample.finished) {
        return;
    }
    if (entry.mode == ProbeMode::Straightening) {
        entry.mode = ProbeMode::Straightened;
        entry.idle_remaining = motion::EDGE_IDLE_SECONDS;
        entry.last_tick_time = now;
    } else {
        entry.mode = ProbeMode::Peeking;
    }
}

void SpriteEdgeProbeWorld::enter(PetSprite& sprite, Entry& entry, double now) {
    const QRect body = sprite.body_rect();
    const motion::EdgeSide side =
        motion::edge_side_at_rest(body, bounds_).value_or(motion::EdgeSide::Left);
    entry.side = side;
    entry.rest_seconds = 0.0;
    entry.reentry_remaining = 0.0;
    entry.idle_remaining = 0.0;
    sprite.set_velocity(QPointF(0.0, 0.0));
    begin_tween(entry, ProbeMode::Entering, motion::EDGE_ENTER_MS, motion::peek_pose(side), now);
    const QPointF pos = sprite.pos();
    log::info(QStringLiteral("[边缘探头] 入场 side=%1 pos=(%2,%3) 身体框=%4 可用区=%5")
                  .arg(motion::edge_side_name(side))
                  .arg(pos.x(), 0, 'f', 1)
                  .arg(pos.y(), 0, 'f', 1)
                  .arg(rect_text(body), rect_text(bounds_))
                  .toStdString());
}

void SpriteEdgeProbeWorld::begin_tween(Entry& entry, ProbeMode mode, int duration_ms,
                                       const motion::PeekPose& target, double now) {
    entry.mode = mode;
    entry.last_tick_time = now;
    // From the pose as it stands, so a tween started inside another one
    // continues without a jump.
    entry.tween = motion::PeekTween{now, duration_ms, entry.pose, target};
}

void SpriteEdgeProbeWorld::apply_pose(PetSprite& sprite, const Entry& entry) {
    if (!entry.side) {
        return;
    }
    const double exposure = std::clamp(entry.pose.exposure, 0.0, 1.0);
    // The pose first: an exposure below 1 relaxes the sprite's clamp domain,
    // so the position written next may leave part of the body off screen.
    sprite.set_probe_pose(entry.pose.angle, exposure);
    const QRect canvas = sprite.rect();
    const QRect projected = rotated_region_bounds(
        sprite.body_local_rect(), QRect(0, 0, canvas.width(), canvas.height()), entry.pose.angle);
    const double x = motion::probe_target_x(*entry.side, exposure, projected, bounds_);
    const QPointF pos = sprite.pos();
    if (std::abs(x - pos.x()) > 1e-9) {
        sprite.set_pos(QPointF(x, pos.y()));
    }
}

// --- events -------------------------------------------------------------------

void SpriteEdgeProbeWorld::on_sprite_drag_started(PetSprite& sprite) {
    if (!accepts_events()) {
        return;
    }
    const Entry* entry = find(sprite);
    if (entry == nullptr) {
        return;
    }
    if (entry->mode == ProbeMode::Off) {
        entries_.erase(&sprite);  // the rest count or the countdown is lost
    } else {
        cancel(sprite, ProbeCancelReason::DragAway);
    }
}

void SpriteEdgeProbeWorld::on_sprite_drag_released(PetSprite& sprite) {
    if (!accepts_events() || !is_probing(sprite)) {
        return;
    }
    cancel(sprite, ProbeCancelReason::DragAway);
}

bool SpriteEdgeProbeWorld::on_sprite_clicked(PetSprite& sprite) {
    if (!accepts_events()) {
        return false;
    }
    Entry* entry = find(sprite);
    if (entry == nullptr || entry->mode == ProbeMode::Off) {
        return false;
    }
    const double now = this->now();
    switch (entry->mode) {
        case ProbeMode::Peeking:
        case ProbeMode::Returning:
            begin_tween(*entry, ProbeMode::Straightening, motion::EDGE_STRAIGHTEN_MS,
                        motion::straightened_pose(), now);
            break;
        case ProbeMode::Straightened:
            entry->idle_remaining = motion::EDGE_IDLE_SECONDS;
            entry->last_tick_time = now;
            break;
        default:
            break;  // a tween toward a pose the click asks for anyway
    }
    return true;
}

bool SpriteEdgeProbeWorld::on_sprite_collision_hit(PetSprite& sprite) {
    if (!accepts_events() || !is_probing(sprite)) {
        return false;
    }
    cancel(sprite, ProbeCancelReason::CollisionThrow);
    return true;
}

// --- ending -------------------------------------------------------------------

void SpriteEdgeProbeWorld::cancel(PetSprite& sprite, ProbeCancelReason reason) {
    const Entry* found = find(sprite);
    if (found == nullptr) {
        return;
    }
    const Entry entry = *found;
    entries_.erase(&sprite);
    if (entry.mode == ProbeMode::Off) {
        return;  // resting or counting down: nothing was shown
    }
    // No position from before the peek is restored: ordinary clamping puts
    // the body back inside the area.
    sprite.clear_probe_pose();
    log::info(QStringLiteral("[边缘探头] 退出 reason=%1 side=%2")
                  .arg(probe_cancel_reason_name(reason),
                       entry.side ? motion::edge_side_name(*entry.side) : QString())
                  .toStdString());
    if (arms_reentry(reason)) {
        Entry countdown = fresh_entry(sprite, now());
        countdown.reentry_remaining = motion::EDGE_REENTRY_SECONDS;
        entries_.emplace(&sprite, countdown);
    }
}

void SpriteEdgeProbeWorld::cancel_all(ProbeCancelReason reason) {
    std::vector<PetSprite*> peeking;
    for (const auto& [key, entry] : entries_) {
        if (entry.mode != ProbeMode::Off && entry.sprite) {
            peeking.push_back(entry.sprite.data());
        }
    }
    for (PetSprite* sprite : peeking) {
        cancel(*sprite, reason);
    }
    entries_.clear();
}

void SpriteEdgeProbeWorld::forget(PetSprite& sprite) {
    if (find(sprite) == nullptr) {
        return;
    }
    cancel(sprite, ProbeCancelReason::Removed);
    entries_.erase(&sprite);
}

void SpriteEdgeProbeWorld::pause() {
    if (paused_) {
        return;
    }
    paused_ = true;
    paused_at_ = now();
}

void SpriteEdgeProbeWorld::resume() {
    if (!paused_) {
        return;
    }
    paused_ = false;
    const double shift = std::max(0.0, now() - paused_at_);
    for (auto& [key, entry] : entries_) {
        if (is_tween(entry.mode)) {
            entry.tween.start += shift;
        }
        entry.last_tick_time += shift;
    }
}

}  // namespace pet::sprite
