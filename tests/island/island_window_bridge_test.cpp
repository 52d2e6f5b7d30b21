// The island window's wall offscreen: it follows the capsule, leaves the
// world for the strip, a tween and a hidden island, and moves with the
// window's origin and into another screen's world.
#include "pet/island/island_window_bridge.h"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "pet/island/dynamic_island.h"
#include "tests/island/fake_wall_world.h"
#include "tests/island/memory_island_config.h"
#include "tests/support/captured_log.h"
#include "tests/support/process_events_until.h"

namespace pet::island {
namespace {

using pet::testing::FakeWorld;

const IRect SCREEN{0, 0, 1920, 1040};

class FakeHost final : public IslandHostWindow {
  public:
    QPoint global_top_left() const override { return origin; }
    void set_drag_active(bool active) override { drag_calls.push_back(active); }
    bool pet_press_in_progress() const override { return pet_pressed; }

    QPoint origin;
    bool pet_pressed = false;
    std::vector<bool> drag_calls;
};

struct Rig {
    explicit Rig(json::Json group = json::Json::object()) {
        auto config = std::make_shared<pet::testing::MemoryConfig>();
        config->data["dynamic_island"] = std::move(group);
        island = std::make_unique<DynamicIsland>(config, nullptr);
        island->set_screen_areas([](int, int) { return std::optional<IRect>(SCREEN); });
        island->set_clock([] { return std::string("09:05"); });
    }
    std::unique_ptr<IslandWindowBridge> bridge(WallWorld* to, IslandHostWindow* at) {
        IslandWindowBridge::Parts parts;
        parts.island = island.get();
        parts.world = to;
        parts.host = at;
        parts.on_sync = [this] { ++syncs; };
        return std::make_unique<IslandWindowBridge>(std::move(parts));
    }
    WallRect wall(const FakeWorld& in) const { return in.members.at(ISLAND_MEMBER_ID).rect; }
    WallRect local(QPoint origin) const {
        const QRect g = island->geometry();
        return {double(g.x() - origin.x()), double(g.y() - origin.y()), double(g.width()),
                double(g.height())};
    }
    void mouse(QEvent::Type type, QPoint global, Qt::MouseButtons buttons) {
        QMouseEvent event(type, global - island->pos(), global,
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(island.get(), &event);
    }

    std::unique_ptr<DynamicIsland> island;
    FakeWorld world;
    FakeHost host;
    int syncs = 0;
};

TEST(IslandWindowBridge, TheWallFollowsTheShownCapsuleInTheWindowsCoordinates) {
    Rig rig(json::Json{{"x", 800}, {"y", 300}, {"edge_dock", false}});
    rig.host.origin = QPoint(-1920, 0);
    const auto bridge = rig.bridge(&rig.world, &rig.host);
    // Not shown yet: no wall.
    EXPECT_TRUE(rig.world.members.empty());
    rig.island->show();
    ASSERT_TRUE(rig.island->isVisible());
    EXPECT_EQ(rig.wall(rig.world), rig.local(rig.host.origin));
    EXPECT_GT(rig.syncs, 0);

    rig.island->move(900, 320);
    EXPECT_EQ(rig.wall(rig.world), rig.local(rig.host.origin));

    // A pet's hard hit makes the island itself wobble.
    rig.world.hit({"pet", ISLAND_MEMBER_ID, 400.0, 1, 0});
    EXPECT_EQ(bridge->core().bumps(), 1);
    EXPECT_GT(rig.island->motion().wobble_left(), 0.0);

    // The window's origin moved with the screen set.
    rig.host.origin = QPoint(0, 0);
    bridge->set_origin(rig.host.origin);
    EXPECT_EQ(rig.wall(rig.world), rig.local(rig.host.origin));

    rig.island->hide();
    EXPECT_TRUE(rig.world.members.empty());
    rig.island->show();
    EXPECT_EQ(rig.wall(rig.world), rig.local(rig.host.origin));

    // Another screen's world: the first loses the wall in the same call.
    FakeWorld second;
    FakeHost second_host;
    second_host.origin = QPoint(1920, 0);
    bridge->rebind(&second, &second_host);
    EXPECT_TRUE(rig.world.members.empty());
    EXPECT_TRUE(rig.world.listeners.empty());
    EXPECT_EQ(rig.wall(second), rig.local(second_host.origin));

    bridge->close();
    EXPECT_TRUE(second.members.empty());
    EXPECT_FALSE(rig.island->on_geometry_changed);
}

TEST(IslandWindowBridge, AStripAndATweenAreNoWall) {
    Rig rig(json::Json{{"x", 800}, {"y", 300}});
    rig.island->show();
    const auto bridge = rig.bridge(&rig.world, &rig.host);
    ASSERT_EQ(rig.world.members.size(), 1u);

    // Dropped near the top: it docks with a tween, then rests as a strip.
    rig.mouse(QEvent::MouseButtonPress, QPoint(810, 310), Qt::LeftButton);
    rig.mouse(QEvent::MouseMove, QPoint(700, 200), Qt::LeftButton);
    EXPECT_EQ(rig.world.members.size(), 1u) << "a dragged capsule is a wall";
    EXPECT_EQ(rig.host.drag_calls, std::vector<bool>{true});
    rig.mouse(QEvent::MouseMove, QPoint(610, 40), Qt::LeftButton);
    rig.mouse(QEvent::MouseButtonRelease, QPoint(610, 40), Qt::NoButton);
    EXPECT_EQ(rig.host.drag_calls, (std::vector<bool>{true, false}));
    EXPECT_TRUE(rig.world.members.empty());
    ASSERT_TRUE(
        pet::testing::process_events_until([&] { return rig.island->height() == 16; }, 5000));
    EXPECT_TRUE(rig.world.members.empty());
}

TEST(IslandWindowBridge, APetsOwnPressKeepsItsPollingAndTheSlotIsTakenOnce) {
    Rig rig(json::Json{{"x", 800}, {"y", 300}, {"edge_dock", false}});
    rig.island->show();
    pet::testing::CapturedLog log;
    rig.island->on_geometry_changed = [] {};
    const auto bridge = rig.bridge(&rig.world, &rig.host);
    EXPECT_EQ(log.count_containing("覆盖岛既有 on_geometry_changed"), 1);
    bridge->attach(&rig.world);
    EXPECT_EQ(log.count_containing("覆盖岛既有 on_geometry_changed"), 1);

    rig.host.pet_pressed = true;
    rig.mouse(QEvent::MouseButtonPress, QPoint(810, 310), Qt::LeftButton);
    rig.mouse(QEvent::MouseMove, QPoint(700, 500), Qt::LeftButton);
    rig.mouse(QEvent::MouseButtonRelease, QPoint(700, 500), Qt::NoButton);
    EXPECT_TRUE(rig.host.drag_calls.empty());
    EXPECT_EQ(rig.wall(rig.world), rig.local(QPoint()));
}

}  // namespace
}  // namespace pet::island
