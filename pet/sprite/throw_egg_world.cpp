#include "pet/sprite/throw_egg_world.h"

#include <cmath>

#include "pet/base/logging.h"
#include "pet/sprite/edge_peek_world.h"
#include "pet/sprite/pet_sprite.h"
#include "pet/sprite/window_effects.h"

namespace pet::sprite {

namespace {

double speed_of(const PetSprite& sprite) {
    const QPointF v = sprite.velocity();
    return std::hypot(v.x(), v.y());
}

}  // namespace

QString egg_end_reason_name(EggEndReason reason) {
    switch (reason) {
        case EggEndReason::Unspecified:
            return QString();
        case EggEndReason::Settled:
            return QStringLiteral("settled");
        case EggEndReason::TouchingBoundary:
            return QStringLiteral("touching_boundary");
        case EggEndReason::PetContact:
            return QStringLiteral("pet_contact");
        case EggEndReason::Removed:
            return QStringLiteral("removed");
        case EggEndReason::CharacterSwitch:
            return QStringLiteral("character_switch");
        case EggEndReason::CancelAll:
            return QStringLiteral("cancel_all");
    }
    return QString();
}

SpriteThrowEggWorld::SpriteThrowEggWorld(const QRectF& bounds, const SpriteEdgeProbeWorld* probe)
    : bounds_(bounds), probe_(probe) {}

std::optional<double> SpriteThrowEggWorld::angle_of(const PetSprite& sprite) const {
    const auto it = eggs_.find(&sprite);
    if (it == eggs_.end()) {
        return std::nullopt;
    }
    return it->second.angle;
}

void SpriteThrowEggWorld::tick(const std::vector<PetSprite*>& sprites, double /*dt*/) {
    if (eggs_.empty()) {
        return;
    }
    for (PetSprite* sprite : sprites) {
        if (sprite == nullptr) {
            continue;
        }
        const auto it = eggs_.find(sprite);
        if (it == eggs_.end()) {
            continue;
        }
        if (!it->second.sprite) {
            // Left by a sprite deleted without forget whose address came back.
            eggs_.erase(it);
            continue;
        }
        step(*sprite, it->second);
    }
}

void SpriteThrowEggWorld::step(PetSprite& sprite, Egg& egg) {
    // Landed and settled by the throw physics, or caught by a drag.
    if (sprite.interaction_state() != motion::InteractionState::Thrown) {
        end(sprite, EggEndReason::Settled);
        return;
    }
    const QPointF v = sprite.velocity();
    const bool touching = motion::touching_boundary(
        sprite.pos(), motion::sprite_activity_bounds(sprite.body_rect(), sprite.rect(), bounds_));
    if (const auto angle = motion::followed_angle(v.x(), v.y(), touching);
        angle && *angle != egg.angle) {
        egg.angle = *angle;
        sprite.set_throw_rotation(*angle);
    }
    if (touching && motion::egg_recovers_at(std::hypot(v.x(), v.y()))) {
        end(sprite, EggEndReason::TouchingBoundary);
    }
}

bool SpriteThrowEggWorld::shows_peek(const PetSprite& sprite) const {
    if (probe_ != nullptr) {
        return probe_->is_probing(sprite);
    }
    return sprite.probe_active() || is_real_rotation(sprite.probe_angle());
}

void SpriteThrowEggWorld::on_probe_collision_throw(PetSprite& sprite,
                                                   std::optional<bool> probe_cancelled) {
    if (has_egg(sprite)) {
        // The collision world has just written the post-impulse velocity.
        on_pet_contact(sprite);
        return;
    }
    // Only this collision's answer counts: the peek's re-entry countdown,
    // left from an earlier hit, must not arm a second egg.
    const bool arms = probe_cancelled ? *probe_cancelled : shows_peek(sprite);
    if (arms) {
        arm(sprite);
    }
}

void SpriteThrowEggWorld::on_pet_contact(PetSprite& sprite, std::optional<double> speed) {
    if (!has_egg(sprite)) {
        return;
    }
    if (motion::egg_recovers_at(speed.value_or(speed_of(sprite)))) {
        end(sprite, EggEndReason::PetContact);
    }
}

void SpriteThrowEggWorld::arm(PetSprite& sprite) {
    eggs_[&sprite] = Egg{&sprite, 0.0};
    sprite.set_throw_rotation(0.0);
    log::info("[抛掷彩蛋] arm 角度跟随开始");
}

void SpriteThrowEggWorld::end(PetSprite& sprite, EggEndReason reason) {
    const auto it = eggs_.find(&sprite);
    if (it == eggs_.end()) {
        return;
    }
    eggs_.erase(it);
    sprite.clear_throw_rotation();
    log::info(
        QStringLiteral("[抛掷彩蛋] 结束 reason=%1").arg(egg_end_reason_name(reason)).toStdString());
}

void SpriteThrowEggWorld::cancel_all(EggEndReason reason) {
    if (reason == EggEndReason::Unspecified) {
        reason = EggEndReason::CancelAll;
    }
    std::vector<PetSprite*> running;
    for (const auto& [key, egg] : eggs_) {
        if (egg.sprite) {
            running.push_back(egg.sprite.data());
        }
    }
    for (PetSprite* sprite : running) {
        end(*sprite, reason);
    }
    eggs_.clear();
}

}  // namespace pet::sprite
