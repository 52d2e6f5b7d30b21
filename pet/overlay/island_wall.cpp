#include "pet/overlay/island_wall.h"

#include <exception>
#include <string>

#include "pet/base/logging.h"

namespace pet::overlay {

void IslandWall::attach(std::shared_ptr<IslandSurface> island) {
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
    bridge_->rebind(*host->world, *host->window);
}

}  // namespace pet::overlay
