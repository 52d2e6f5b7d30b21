// The dynamic island as a wall the overlay's pets bump into. The wall lives
// in the collision world of one composite window: the window of the screen
// the island is on. Only the island's own screen decides (pets handed
// between windows never move it), and when the island's top-left lies on a
// seam only that screen gets the wall, never two worlds at once. The bridge
// that turns the island into a static member is the island's own; the
// overlay only chooses where it goes. GUI thread only.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QScreen;
class QWidget;

namespace pet::sprite {
class SpriteCollisionWorld;
}  // namespace pet::sprite

namespace pet::overlay {

class SpriteSoundPlayer;

// The island window as the overlay sees it.
class IslandSurface {
  public:
    virtual ~IslandSurface() = default;
    // The screen the island clamps and docks to, else the screen its window
    // is on; nothing when neither is known.
    virtual QScreen* current_screen() const = 0;
};

// One island's wall in one window's collision world.
class IslandWallBridge {
  public:
    virtual ~IslandWallBridge() = default;
    // The wall leaves its world and the hooks leave the island; idempotent.
    virtual void close() = 0;
    // The wall moves to another world with that window's top-left as its
    // origin; the jump of coordinates is not taken for island motion.
    virtual void rebind(sprite::SpriteCollisionWorld& world, QWidget& window) = 0;
    // The bound window's global top-left moved (the screen set changed).
    virtual void set_origin(QPoint top_left) = 0;
};

// Where a wall goes: a collision world and the window whose top-left turns
// the island's global geometry into the world's.
struct WallHost {
    sprite::SpriteCollisionWorld* world = nullptr;
    QWidget* window = nullptr;
    bool operator==(const WallHost&) const = default;
};

struct IslandWallParts {
    IslandSurface& island;
    WallHost host;
    // Collision sounds of hits against the wall.
    SpriteSoundPlayer* sounds = nullptr;
    // A moving island wakes the tick at once, even while the pets rest.
    std::function<void()> kinetic;
    // Runs before every geometry or visibility sync of the island.
    std::function<void()> before_sync;
};

using IslandBridgeFactory =
    std::function<std::unique_ptr<IslandWallBridge>(const IslandWallParts& parts)>;

class IslandWall {
  public:
    struct Hooks {
        // The host of the island's screen, the main host without one.
        std::function<std::optional<WallHost>(IslandSurface&)> host_for;
        // Without one no wall is built.
        IslandBridgeFactory make_bridge;
        std::function<SpriteSoundPlayer*()> sounds;
        std::function<void()> kinetic;
    };

    explicit IslandWall(Hooks hooks);
    ~IslandWall();
    IslandWall(const IslandWall&) = delete;
    IslandWall& operator=(const IslandWall&) = delete;

    // Binds the island's wall, replacing any earlier one; nothing unbinds.
    void attach(std::shared_ptr<IslandSurface> island);
    // The island may have changed screens: the wall follows it.
    void rebind();
    // A host is about to go with its world: a wall there leaves it while
    // it still exists, and `host_removed` builds it again elsewhere.
    void host_removing(const WallHost& host);
    void host_removed();
    IslandSurface* island() const { return island_.get(); }
    const std::optional<WallHost>& host() const { return host_; }
    IslandWallBridge* bridge() const { return bridge_.get(); }

  private:
    class HostMoveWatch;
    void watch_host();

    Hooks hooks_;
    std::shared_ptr<IslandSurface> island_;
    std::unique_ptr<IslandWallBridge> bridge_;
    std::optional<WallHost> host_;
    std::unique_ptr<HostMoveWatch> move_watch_;
    bool orphaned_ = false;
};

}  // namespace pet::overlay
