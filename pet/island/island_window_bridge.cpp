#include "pet/island/island_window_bridge.h"

#include <QEvent>

#include <exception>

#include "pet/base/logging.h"
#include "pet/island/dynamic_island.h"

namespace pet::island {

namespace {

template <class Fn>
void guarded(const char* what, Fn&& fn) {
    try {
        fn();
    } catch (const std::exception& error) {
        log::debug(std::string(what) + ": " + error.what());
    } catch (...) {
        log::debug(what);
    }
}

}  // namespace

// Sees the island's own show, hide, move and resize; never takes an event.
class IslandWindowBridge::EventWatch : public QObject {
  public:
    explicit EventWatch(IslandWindowBridge& bridge) : bridge_(bridge) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == bridge_.island_.data()) {
            switch (event->type()) {
                case QEvent::Show:
                case QEvent::Hide:
                case QEvent::Move:
                case QEvent::Resize:
                    bridge_.sync_geometry();
                    break;
                default:
                    break;
            }
        }
        return false;
    }

  private:
    IslandWindowBridge& bridge_;
};

IslandWindowBridge::IslandWindowBridge(Parts parts)
    : island_(parts.island), host_(parts.host), on_sync_(std::move(parts.on_sync)) {
    if (host_) {
        origin_ = host_->global_top_left();
    }
    QPointer<DynamicIsland> island = island_;
    IslandCollisionBridge::Hooks hooks;
    hooks.bump = std::move(parts.bump);
    if (!hooks.bump) {
        hooks.bump = [island](double strength, double dir_x, double dir_y) {
            if (island) {
                island->bump(strength, dir_x, dir_y);
            }
        };
    }
    hooks.member_id = std::move(parts.member_id);
    hooks.dragging = [island]() -> std::optional<bool> {
        if (!island) {
            return std::nullopt;
        }
        return island->dragging();
    };
    hooks.animating = [island] { return island && island->geometry_animating(); };
    hooks.clock = std::move(parts.clock);
    hooks.kinetic = std::move(parts.kinetic);
    hooks.drag_state = [this](bool active) { relay_drag(active); };
    core_ = std::make_unique<IslandCollisionBridge>(std::move(hooks));
    wire_island();
    if (parts.world) {
        attach(parts.world);
    } else {
        sync_geometry();
    }
}

IslandWindowBridge::~IslandWindowBridge() {
    detach();
}

void IslandWindowBridge::attach(WallWorld* world) {
    core_->attach(world);
    wire_island();
    sync_geometry();
}

void IslandWindowBridge::detach() {
    unwire_island();
    core_->detach();
}

void IslandWindowBridge::set_origin(QPoint origin) {
    origin_ = origin;
    core_->reset_motion();
    sync_geometry();
}

void IslandWindowBridge::rebind(WallWorld* world, IslandHostWindow* host) {
    if (host) {
        host_ = host;
        origin_ = host->global_top_left();
    }
    core_->reset_motion();
    attach(world);
}

void IslandWindowBridge::sync_geometry() {
    if (on_sync_) {
        guarded("island_bridge: 岛同步转达失败", [&] { on_sync_(); });
    }
    guarded("island_bridge: 岛几何同步失败", [&] {
        DynamicIsland* island = island_.data();
        // The strip, a tween's frames and a hidden island are no place a
        // pet could land against; the move at a tween's end brings the
        // wall back.
        if (!island || !island->isVisible() || island->strip_hidden() ||
            island->geometry_animating()) {
            core_->set_visible(false);
            return;
        }
        core_->set_visible(true);
        const QRect g = island->geometry();
        core_->update_geometry(g.x() - origin_.x(), g.y() - origin_.y(), g.width(), g.height());
    });
}

void IslandWindowBridge::wire_island() {
    DynamicIsland* island = island_.data();
    if (!island) {
        return;
    }
    guarded("island_bridge: 挂岛几何回调失败", [&] {
        const GeometrySlot* held = island->on_geometry_changed.target<GeometrySlot>();
        if (held && held->bridge == this) {
            return;
        }
        if (island->on_geometry_changed) {
            log::warning(std::string("island_bridge: 覆盖岛既有 on_geometry_changed=") +
                         island->on_geometry_changed.target_type().name() +
                         "（单槽回调，旧果冻墙路径不应与本桥同挂）");
        }
        island->on_geometry_changed = GeometrySlot{this};
    });
    if (!watch_) {
        guarded("island_bridge: 事件过滤器构造失败",
                [&] { watch_ = std::make_unique<EventWatch>(*this); });
    }
    if (watch_ && !filter_installed_) {
        guarded("island_bridge: 装岛事件过滤器失败", [&] {
            island->installEventFilter(watch_.get());
            filter_installed_ = true;
        });
    }
}

void IslandWindowBridge::unwire_island() {
    DynamicIsland* island = island_.data();
    if (!island) {
        filter_installed_ = false;
        return;
    }
    if (watch_ && filter_installed_) {
        guarded("island_bridge: 摘岛事件过滤器失败", [&] {
            island->removeEventFilter(watch_.get());
            filter_installed_ = false;
        });
    }
    guarded("island_bridge: 还原岛几何回调失败", [&] {
        const GeometrySlot* held = island->on_geometry_changed.target<GeometrySlot>();
        if (held && held->bridge == this) {
            island->on_geometry_changed = nullptr;
        }
    });
}

void IslandWindowBridge::relay_drag(bool active) {
    if (!host_) {
        return;
    }
    guarded("island_bridge: 岛拖拽降档同步失败", [&] {
        // A pet's own press and release keep the polling it chose.
        if (!host_->pet_press_in_progress()) {
            host_->set_drag_active(active);
        }
    });
}

}  // namespace pet::island
