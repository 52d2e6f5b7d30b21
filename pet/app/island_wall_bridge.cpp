#include "pet/app/island_wall_bridge.h"

#include <QWidget>

#include "pet/island/dynamic_island.h"
#include "pet/island/island_window_bridge.h"
#include "pet/overlay/overlay_seams.h"
#include "pet/overlay/overlay_window.h"
#include "pet/sprite/sprite_collision_world.h"

namespace pet::app {

namespace {

class SpriteWallWorld final : public island::WallWorld {
  public:
    explicit SpriteWallWorld(sprite::SpriteCollisionWorld& world) : world_(world) {}

    void put_capsule(const std::string& id, const island::WallTarget& target) override {
        const island::WallRect& r = target.rect;
        world_.add_static_member(id, r.left, r.top, r.width, r.height,
                                 sprite::capsule_circles(r.left, r.top, r.width, r.height),
                                 target.vx, target.vy);
    }
    void remove_member(const std::string& id) override { world_.remove_static_member(id); }
    int add_listener(Listener listener) override {
        return world_.add_collision_listener(
            [listener = std::move(listener)](const sprite::CollisionEvent& event) {
                listener(island::WallHit{event.a, event.b, event.j, event.nx, event.ny});
            });
    }
    void remove_listener(int id) override { world_.remove_collision_listener(id); }
    double static_hit_min_dv() const override { return world_.tunables().static_hit_min_dv; }

  private:
    sprite::SpriteCollisionWorld& world_;
};

class OverlayHostWindow final : public island::IslandHostWindow {
  public:
    explicit OverlayHostWindow(QWidget& window) : window_(&window) {}

    QPoint global_top_left() const override { return window_ ? window_->pos() : QPoint(); }
    void set_drag_active(bool active) override {
        if (auto* overlay = qobject_cast<overlay::OverlayWindow*>(window_.data())) {
            if (overlay::WindowInputController* input = overlay->input_controller()) {
                input->set_drag_active(active);
            }
        }
    }
    bool pet_press_in_progress() const override {
        auto* overlay = qobject_cast<overlay::OverlayWindow*>(window_.data());
        return overlay && overlay->press_held();
    }

  private:
    QPointer<QWidget> window_;
};

class IslandWallAdapter final : public overlay::IslandWallBridge {
  public:
    IslandWallAdapter(island::DynamicIsland& island, const overlay::IslandWallParts& parts)
        : world_(std::make_unique<SpriteWallWorld>(*parts.host.world)),
          host_(std::make_unique<OverlayHostWindow>(*parts.host.window)) {
        island::IslandWindowBridge::Parts bridge;
        bridge.island = &island;
        bridge.world = world_.get();
        bridge.host = host_.get();
        bridge.kinetic = parts.kinetic;
        bridge.on_sync = parts.before_sync;
        bridge_ = std::make_unique<island::IslandWindowBridge>(std::move(bridge));
    }
    ~IslandWallAdapter() override { bridge_.reset(); }

    void close() override { bridge_->close(); }
    void rebind(sprite::SpriteCollisionWorld& world, QWidget& window) override {
        // The old world is left through its own adapter, so both live
        // until the wall stands in the new one.
        auto next_world = std::make_unique<SpriteWallWorld>(world);
        auto next_host = std::make_unique<OverlayHostWindow>(window);
        bridge_->rebind(next_world.get(), next_host.get());
        world_ = std::move(next_world);
        host_ = std::move(next_host);
    }
    void set_origin(QPoint top_left) override { bridge_->set_origin(top_left); }

  private:
    std::unique_ptr<SpriteWallWorld> world_;
    std::unique_ptr<OverlayHostWindow> host_;
    std::unique_ptr<island::IslandWindowBridge> bridge_;
};

}  // namespace

QScreen* IslandWallSurface::current_screen() const {
    return island_ ? island_->current_screen() : nullptr;
}

overlay::IslandBridgeFactory island_wall_factory() {
    return [](const overlay::IslandWallParts& parts) -> std::unique_ptr<overlay::IslandWallBridge> {
        auto* surface = dynamic_cast<IslandWallSurface*>(&parts.island);
        island::DynamicIsland* island = surface ? surface->island() : nullptr;
        if (!island || !parts.host.world || !parts.host.window) {
            return nullptr;
        }
        return std::make_unique<IslandWallAdapter>(*island, parts);
    };
}

}  // namespace pet::app
