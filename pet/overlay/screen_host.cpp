#include "pet/overlay/screen_host.h"

#include <QList>
#include <QRectF>
#include <algorithm>

#include "pet/overlay/shell_overlay_window.h"
#include "pet/sprite/behavior_controller.h"
#include "pet/sprite/pet_sprite.h"
#include "pet/sprite/sprite_collision_world.h"
#include "pet/sprite/sprite_physics.h"

namespace pet::overlay {

QString screen_name(const QScreen* screen) {
    return screen ? screen->name() : QStringLiteral("?");
}

ScreenHost::ScreenHost(QScreen* screen, ShellOverlayWindow& window, const QRect& bounds)
    : ScreenSimulation(window),
      screen_(screen),
      window_(window),
      bounds_(bounds),
      behavior_(std::make_unique<sprite::BehaviorController>(bounds)),
      collision_(std::make_unique<sprite::SpriteCollisionWorld>()),
      physics_(std::make_unique<sprite::ThrowPhysicsController>(QRectF(bounds))) {
    set_behavior(behavior_.get());
    set_collision(collision_.get());
    set_physics(physics_.get());
    window_.set_host(this);
    window_.set_behavior(behavior_.get());
    // Keyed by the flag, whose storage the listener's weak reference keeps
    // from being reused by a later host over the same window.
    window_.add_sprite_removed_listener(
        alive_.get(), [this, alive = std::weak_ptr<bool>(alive_)](sprite::PetSprite& sprite) {
            if (alive.expired()) {
                return;
            }
            behavior_->forget(sprite);
            for (HostExtraController* extra : host_extras_) {
                extra->forget(sprite);
            }
        });
}

ScreenHost::~ScreenHost() {
    if (window_.host() == this) {
        window_.set_host(nullptr);
        window_.set_behavior(nullptr);
    }
}

std::vector<sprite::PetSprite*> ScreenHost::sprites() const {
    return window_.sprites();
}

void ScreenHost::add_host_extra(HostExtraController* extra) {
    if (!extra) {
        return;
    }
    add_extra(extra);
    if (std::find(host_extras_.begin(), host_extras_.end(), extra) == host_extras_.end()) {
        host_extras_.push_back(extra);
    }
}

void ScreenHost::set_bounds(const QRect& bounds) {
    bounds_ = bounds;
    behavior_->set_bounds(bounds);
    physics_->set_bounds(QRectF(bounds));
    for (sprite::PetSprite* sprite : sprites()) {
        sprite->set_bounds(QRectF(bounds));
        apply_activity(*sprite);
    }
    for (HostExtraController* extra : host_extras_) {
        extra->set_bounds(bounds);
    }
}

void ScreenHost::set_activity(std::vector<StandableRect> rects) {
    activity_ = std::move(rects);
    for (sprite::PetSprite* sprite : sprites()) {
        apply_activity(*sprite);
    }
}

void ScreenHost::apply_activity(sprite::PetSprite& sprite) const {
    if (activity_.empty()) {
        sprite.set_clamp_rects(std::nullopt);
        return;
    }
    QList<QRectF> rects;
    rects.reserve(static_cast<qsizetype>(activity_.size()));
    for (const StandableRect& standable : activity_) {
        rects.append(QRectF(standable.rect));
    }
    sprite.set_clamp_rects(rects);
}

QString ScreenHost::describe() const {
    return QStringLiteral("<ScreenHost %1 bounds=%2,%3,%4x%5 activity=%6 sprites=%7>")
        .arg(screen_name(screen_.data()))
        .arg(bounds_.left())
        .arg(bounds_.top())
        .arg(bounds_.width())
        .arg(bounds_.height())
        .arg(activity_.size())
        .arg(window_.sprites().size());
}

}  // namespace pet::overlay
