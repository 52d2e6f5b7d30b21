#include "pet/overlay/island_wall.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <memory>
#include <vector>

#include "pet/sprite/sprite_collision_world.h"

namespace pet::overlay {
namespace {

class StillIsland final : public IslandSurface {
  public:
    QScreen* current_screen() const override { return nullptr; }
};

struct BridgeLog {
    int made = 0;
    int open = 0;
    std::vector<sprite::SpriteCollisionWorld*> rebinds;
    std::vector<QPoint> origins;
};

class RecordingBridge final : public IslandWallBridge {
  public:
    RecordingBridge(BridgeLog& log, const IslandWallParts& parts)
        : log_(log), before_sync_(parts.before_sync) {
        ++log_.made;
        ++log_.open;
    }
    void close() override {
        if (open_) {
            open_ = false;
            --log_.open;
        }
    }
    void rebind(sprite::SpriteCollisionWorld& world, QWidget&) override {
        log_.rebinds.push_back(&world);
    }
    void set_origin(QPoint top_left) override { log_.origins.push_back(top_left); }
    // The island moved, was dragged or clamped.
    void sync() { before_sync_(); }

  private:
    BridgeLog& log_;
    std::function<void()> before_sync_;
    bool open_ = true;
};

struct WallRig {
    WallRig() {
        IslandWall::Hooks hooks;
        hooks.host_for = [this](IslandSurface&) -> std::optional<WallHost> {
            return on_second ? WallHost{&second_world, &second_window}
                             : WallHost{&first_world, &first_window};
        };
        hooks.make_bridge = [this](const IslandWallParts& parts) {
            return std::make_unique<RecordingBridge>(log, parts);
        };
        wall = std::make_unique<IslandWall>(std::move(hooks));
    }
    RecordingBridge& bridge() { return static_cast<RecordingBridge&>(*wall->bridge()); }

    sprite::SpriteCollisionWorld first_world;
    sprite::SpriteCollisionWorld second_world;
    QWidget first_window;
    QWidget second_window;
    bool on_second = false;
    BridgeLog log;
    std::unique_ptr<IslandWall> wall;
};

TEST(IslandWall, OneWallFollowsTheIslandsOwnScreen) {
    WallRig rig;
    const auto island = std::make_shared<StillIsland>();
    rig.wall->attach(island);
    ASSERT_EQ(rig.log.open, 1);
    EXPECT_EQ(rig.wall->host()->world, &rig.first_world);

    // A sync on the same screen moves nothing; one across screens moves the
    // wall to that window's world.
    rig.bridge().sync();
    EXPECT_TRUE(rig.log.rebinds.empty());
    rig.on_second = true;
    rig.bridge().sync();
    EXPECT_EQ(rig.log.rebinds, std::vector<sprite::SpriteCollisionWorld*>{&rig.second_world});
    EXPECT_EQ(rig.wall->host()->world, &rig.second_world);
    rig.bridge().sync();
    EXPECT_EQ(rig.log.rebinds.size(), 1u);

    // Attached again: the old wall closes before the new one is made.
    rig.wall->attach(island);
    EXPECT_EQ(rig.log.made, 2);
    EXPECT_EQ(rig.log.open, 1);

    rig.wall->attach(nullptr);
    EXPECT_EQ(rig.log.open, 0);
    EXPECT_EQ(rig.wall->bridge(), nullptr);
    EXPECT_FALSE(rig.wall->host());
    // Nothing attached: a late sync has nothing to move.
    rig.wall->rebind();
    EXPECT_EQ(rig.log.rebinds.size(), 1u);
}

TEST(IslandWall, AMovedHostGivesItsOriginAndAGoingHostGivesUpTheWall) {
    WallRig rig;
    const auto island = std::make_shared<StillIsland>();
    rig.first_window.show();
    rig.second_window.show();
    rig.wall->attach(island);
    // Only the bound window's moves reach the wall.
    rig.second_window.move(40, 50);
    EXPECT_TRUE(rig.log.origins.empty());
    rig.first_window.move(1920, 0);
    EXPECT_EQ(rig.log.origins, std::vector<QPoint>{QPoint(1920, 0)});

    // Its screen goes: the wall leaves the world while it still exists,
    // and stands in the survivor's once the host has gone.
    rig.wall->host_removing(WallHost{&rig.second_world, &rig.second_window});
    EXPECT_EQ(rig.log.open, 1);
    rig.wall->host_removing(WallHost{&rig.first_world, &rig.first_window});
    EXPECT_EQ(rig.log.open, 0);
    rig.on_second = true;
    rig.wall->host_removed();
    EXPECT_EQ(rig.log.open, 1);
    EXPECT_EQ(rig.wall->host()->world, &rig.second_world);
    EXPECT_EQ(rig.wall->island(), island.get());
    // The old window moves no more wall.
    rig.first_window.move(0, 0);
    EXPECT_EQ(rig.log.origins.size(), 1u);
}

TEST(IslandWall, TheWallLeavesItsWorldWithTheOwner) {
    BridgeLog log;
    {
        sprite::SpriteCollisionWorld world;
        QWidget window;
        IslandWall wall({.host_for = [&](IslandSurface&) -> std::optional<WallHost> {
                             return WallHost{&world, &window};
                         },
                         .make_bridge =
                             [&](const IslandWallParts& parts) {
                                 return std::make_unique<RecordingBridge>(log, parts);
                             },
                         .sounds = {},
                         .kinetic = {}});
        wall.attach(std::make_shared<StillIsland>());
        EXPECT_EQ(log.open, 1);
    }
    EXPECT_EQ(log.open, 0);
}

}  // namespace
}  // namespace pet::overlay
