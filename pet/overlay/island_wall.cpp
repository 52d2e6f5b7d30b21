#include "pet/overlay/island_wall.h"

#include <QEvent>
#include <QWidget>

#include <exception>
#include <string>

#include "pet/base/logging.h"

namespace pet::overlay {

// Tells the wall when the bound window's top-left moves, whatever moved it.
class IslandWall::HostMoveWatch : public QObject {
  public:
    explicit HostMoveWatch(IslandWall& wall) : wall_(wall) {}

    void watch(QWidget* window) {
        if (window_ == window) {
            return;
        }
        if (window_) {
            window_->removeEventFilter(this);
        }
        window_ = window;
        if (window_) {
            window_->installEventFilter(this);
        }
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Move && watched == window_.data() && wall_.bridge_) {
            try {
                wall_.bridge_->set_origin(window_->pos());
            } catch (const std::exception& error) {
                log::debug(std::string("overlay: 岛碰撞墙原点更新失败: ") + error.what());
            }
        }
        return false;
    }

  private:
    IslandWall& wall_;
    QPointer<QWidget> window_;
};

IslandWall::IslandWall(Hooks hooks)
    : hooks_(std::move(hooks)), move_watch_(std::make_unique<HostMoveWatch>(*this)) {}

IslandWall::~IslandWall() {
    attach(nullptr);
}

void IslandWall::attach(std::shared_ptr<IslandSurface> island) {
    orphaned_ = false;
    if (bridge_) {
        // One wall at a time: the old one leaves its world before a new
        // one is made, even for the same island.
        std::unique_ptr<IslandWallBridge> old = std::move(bridge_);
        try {
            old->close();
        } catch (const std::exception& error) {
            log::debug(std::string("overlay: 关闭岛碰撞墙失败: ") + error.what());
        }
    }
    island_ = std::move(island);
    host_.reset();
    watch_host();
    if (!island_ || !hooks_.host_for) {
        return;
    }
    const std::optional<WallHost> host = hooks_.host_for(*island_);
    if (!host || !host->world || !host->window) {
        return;
    }
    if (hooks_.make_bridge) {
        bridge_ =
            hooks_.make_bridge(IslandWallParts{.island = *island_,
                                               .host = *host,
                                               .sounds = hooks_.sounds ? hooks_.sounds() : nullptr,
                                               .kinetic = hooks_.kinetic,
                                               .before_sync = [this] { rebind(); }});
    }
    host_ = host;
    watch_host();
}

void IslandWall::rebind() {
    if (!island_ || !bridge_ || !hooks_.host_for) {
        return;
    }
    const std::optional<WallHost> host = hooks_.host_for(*island_);
    if (!host || !host->world || !host->window || host == host_) {
        return;
    }
    host_ = host;
    watch_host();
    bridge_->rebind(*host->world, *host->window);
}

void IslandWall::host_removing(const WallHost& host) {
    if (!bridge_ || host_ != host) {
        return;
    }
    std::shared_ptr<IslandSurface> island = island_;
    attach(nullptr);
    island_ = std::move(island);
    orphaned_ = true;
}

void IslandWall::host_removed() {
    if (orphaned_) {
        attach(island_);
    }
}

void IslandWall::watch_host() {
    move_watch_->watch(bridge_ && host_ ? host_->window : nullptr);
}

}  // namespace pet::overlay
