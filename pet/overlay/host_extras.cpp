#include "pet/overlay/host_extras.h"

#include <QRectF>

#include "pet/overlay/overlay_seams.h"
#include "pet/overlay/screen_host.h"
#include "pet/overlay/shell_overlay_window.h"
#include "pet/sprite/pet_sprite.h"

namespace pet::overlay {

std::vector<sprite::PetSprite*> sprites_named(const ScreenHost& host,
                                              const sprite::CollisionEvent& event) {
    std::vector<sprite::PetSprite*> out;
    const std::vector<sprite::PetSprite*> sprites = host.sprites();
    for (const std::string* id : {&event.a, &event.b}) {
        for (sprite::PetSprite* sprite : sprites) {
            if (sprite::sprite_member_id(*sprite) == *id) {
                out.push_back(sprite);
                break;
            }
        }
    }
    return out;
}

class HostExtras::PeekAdapter final : public HostExtraController, public EdgePeekInput {
  public:
    PeekAdapter(sprite::SpriteEdgeProbeWorld& world, std::function<QRect()> probe_bounds)
        : world_(world), probe_bounds_(std::move(probe_bounds)) {}

    void tick(const std::vector<sprite::PetSprite*>& sprites, double dt) override {
        world_.tick(sprites, dt);
    }
    void set_bounds(const QRect& bounds) override {
        world_.set_bounds(probe_bounds_ ? probe_bounds_() : bounds);
    }
    void forget(sprite::PetSprite& sprite) override { world_.forget(sprite); }

    void on_sprite_drag_started(sprite::PetSprite& sprite) override {
        world_.on_sprite_drag_started(sprite);
    }
    void on_sprite_drag_released(sprite::PetSprite& sprite) override {
        world_.on_sprite_drag_released(sprite);
    }
    bool on_sprite_clicked(sprite::PetSprite& sprite) override {
        return world_.on_sprite_clicked(sprite);
    }

  private:
    sprite::SpriteEdgeProbeWorld& world_;
    std::function<QRect()> probe_bounds_;
};

class HostExtras::EggAdapter final : public HostExtraController {
  public:
    explicit EggAdapter(sprite::SpriteThrowEggWorld& world) : world_(world) {}

    void tick(const std::vector<sprite::PetSprite*>& sprites, double dt) override {
        world_.tick(sprites, dt);
    }
    void set_bounds(const QRect& bounds) override { world_.set_bounds(QRectF(bounds)); }
    void forget(sprite::PetSprite& sprite) override { world_.forget(sprite); }

  private:
    sprite::SpriteThrowEggWorld& world_;
};

HostExtras::HostExtras(ScreenHost& host, HostExtrasOptions options)
    : host_(host), window_(&host.overlay()) {
    const QRect probe_area = options.probe_bounds ? options.probe_bounds() : host.bounds();
    peek_world_ = std::make_unique<sprite::SpriteEdgeProbeWorld>(std::move(options.enabled),
                                                                 probe_area, options.clock);
    egg_world_ =
        std::make_unique<sprite::SpriteThrowEggWorld>(QRectF(host.bounds()), peek_world_.get());
    peek_adapter_ = std::make_unique<PeekAdapter>(*peek_world_, std::move(options.probe_bounds));
    egg_adapter_ = std::make_unique<EggAdapter>(*egg_world_);
    host.add_host_extra(peek_adapter_.get());
    host.add_host_extra(egg_adapter_.get());
    host.collision().add_collision_listener(
        [this](const sprite::CollisionEvent& event) { on_collision(event); });
    host.overlay().set_edge_peek(peek_adapter_.get());
}

HostExtras::~HostExtras() {
    if (window_ && window_->edge_peek() == peek_adapter_.get()) {
        window_->set_edge_peek(nullptr);
    }
}

void HostExtras::on_collision(const sprite::CollisionEvent& event) {
    for (sprite::PetSprite* sprite : sprites_named(host_, event)) {
        const bool ended_peek = peek_world_->on_sprite_collision_hit(*sprite);
        egg_world_->on_probe_collision_throw(*sprite, ended_peek);
    }
}

}  // namespace pet::overlay
