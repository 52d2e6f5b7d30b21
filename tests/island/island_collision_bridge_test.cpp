#include "pet/island/island_collision_bridge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <vector>

#include "tests/island/fake_wall_world.h"

namespace pet::island {
namespace {

using pet::testing::FakeWorld;

struct Bump {
    double strength;
    double dx;
    double dy;
};

struct Rig {
    Rig() {
        IslandCollisionBridge::Hooks hooks;
        hooks.bump = [this](double s, double dx, double dy) { bumps.push_back({s, dx, dy}); };
        hooks.dragging = [this] { return dragging; };
        hooks.animating = [this] { return animating; };
        hooks.clock = [this] { return now; };
        hooks.kinetic = [this] { ++kinetic; };
        hooks.drag_state = [this](bool on) { relayed.push_back(on); };
        bridge = std::make_unique<IslandCollisionBridge>(std::move(hooks));
        bridge->attach(&world);
    }
    // A sample `dt` seconds after the last one.
    void at(double dt, double left, double top, double width = 300, double height = 44) {
        now += dt;
        bridge->update_geometry(left, top, width, height);
    }
    WallTarget member() const { return world.members.at(ISLAND_MEMBER_ID); }

    FakeWorld world;
    std::optional<bool> dragging = false;
    bool animating = false;
    double now = 100.0;
    int kinetic = 0;
    std::vector<bool> relayed;
    std::vector<Bump> bumps;
    std::unique_ptr<IslandCollisionBridge> bridge;
};

TEST(IslandCollisionBridge, OnlyRealHitsWobbleTheIslandAwayFromThePet) {
    struct Case {
        const char* what;
        WallHit hit;
        std::optional<Bump> bump;
    };
    const Case cases[] = {
        {"at the floor", {"pet", ISLAND_MEMBER_ID, 30.0, 1, 0}, std::nullopt},
        {"just above", {"pet", ISLAND_MEMBER_ID, 31.0, 1, 0}, Bump{0.0775, 1, 0}},
        {"capped", {"pet", ISLAND_MEMBER_ID, 2000.0, 0, 1}, Bump{3.0, 0, 1}},
        {"island as a", {ISLAND_MEMBER_ID, "pet", 100.0, 1, 0}, Bump{0.25, -1, 0}},
        {"no impulse", {"pet", ISLAND_MEMBER_ID, std::nullopt, 1, 0}, std::nullopt},
        {"two pets", {"a", "b", 500.0, 1, 0}, std::nullopt},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.world.hit(c.hit);
        ASSERT_EQ(rig.bumps.size(), c.bump ? 1u : 0u) << c.what;
        if (c.bump) {
            EXPECT_DOUBLE_EQ(rig.bumps[0].strength, c.bump->strength) << c.what;
            EXPECT_DOUBLE_EQ(rig.bumps[0].dx + 0.0, c.bump->dx) << c.what;
            EXPECT_DOUBLE_EQ(rig.bumps[0].dy + 0.0, c.bump->dy) << c.what;
            EXPECT_EQ(rig.bridge->bumps(), 1) << c.what;
        }
    }
    // A world with a higher floor, or one that names no number.
    Rig higher;
    higher.world.min_dv = 100.0;
    higher.world.hit({"pet", ISLAND_MEMBER_ID, 45.0, 1, 0});
    EXPECT_TRUE(higher.bumps.empty());
    higher.world.min_dv = std::numeric_limits<double>::quiet_NaN();
    higher.world.hit({"pet", ISLAND_MEMBER_ID, 45.0, 1, 0});
    EXPECT_EQ(higher.bumps.size(), 1u);
}

TEST(IslandCollisionBridge, OnlyADraggedIslandHasASpeedAndItIsCapped) {
    {
        // 500 px in 0.1 s while dragged: 5000 px/s, capped to 1500.
        Rig rig;
        rig.dragging = true;
        rig.at(0, 100, 10);
        rig.at(0.1, 600, 10);
        EXPECT_NEAR(rig.member().vx, 1500.0, 1e-6);
        EXPECT_DOUBLE_EQ(rig.member().vy, 0.0);
        EXPECT_GE(rig.kinetic, 1);
        // A slower drag keeps its own speed.
        rig.at(0.1, 650, 10);
        EXPECT_NEAR(rig.member().vx, 500.0, 1e-6);
        // The first geometry after the release is a drop, not a throw.
        rig.dragging = false;
        rig.at(0.1, 900, 10);
        EXPECT_DOUBLE_EQ(rig.member().vx, 0.0);
        EXPECT_EQ(rig.relayed, (std::vector<bool>{true, false}));
    }
    {
        // The same jump without a drag.
        Rig rig;
        rig.at(0, 100, 10);
        rig.at(0.1, 300, 10);
        EXPECT_DOUBLE_EQ(rig.member().vx, 0.0);
        EXPECT_TRUE(rig.relayed.empty());
    }
    {
        // 700 px in 0.1 s on a 300 px island is a teleport, even dragged.
        Rig rig;
        rig.dragging = true;
        rig.at(0, 100, 10);
        rig.at(0.1, 800, 10);
        EXPECT_DOUBLE_EQ(rig.member().vx, 0.0);
    }
    {
        // A new size, a running tween or a jump of origin restart the
        // estimate.
        Rig rig;
        rig.dragging = true;
        rig.at(0, 100, 10);
        rig.at(0.1, 150, 10, 320);
        EXPECT_DOUBLE_EQ(rig.member().vx, 0.0);
        rig.animating = true;
        rig.at(0.1, 200, 10, 320);
        rig.animating = false;
        rig.at(0.1, 250, 10, 320);
        EXPECT_DOUBLE_EQ(rig.member().vx, 0.0);
        rig.at(0.1, 300, 10, 320);
        EXPECT_NEAR(rig.member().vx, 500.0, 1e-6);
        rig.bridge->reset_motion();
        EXPECT_DOUBLE_EQ(rig.member().vx, 0.0);
    }
}

TEST(IslandCollisionBridge, BadGeometryWithdrawsTheWallAndAGoodOneRestoresIt) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const WallRect bad[] = {
        {10, 10, 0, 44}, {10, 10, 300, -1}, {nan, 10, 300, 44}, {10, inf, 300, 44}};
    for (const WallRect& rect : bad) {
        Rig rig;
        ASSERT_TRUE(rig.bridge->update_geometry(10, 10, 300, 44));
        EXPECT_FALSE(rig.bridge->update_geometry(rect.left, rect.top, rect.width, rect.height));
        EXPECT_TRUE(rig.world.members.empty());
        EXPECT_FALSE(rig.bridge->registered());
        EXPECT_TRUE(rig.bridge->update_geometry(10, 10, 300, 44));
        EXPECT_EQ(rig.member().rect, (WallRect{10, 10, 300, 44}));
    }
}

TEST(IslandCollisionBridge, TheWorldIsWrittenOnlyWhenTheWallChanges) {
    // Outlives the bridge that ends up in it.
    FakeWorld other;
    Rig rig;
    rig.at(0, 10, 10);
    rig.at(0.1, 10, 10);
    rig.at(0.1, 10, 10);
    EXPECT_EQ(rig.world.writes, 1);
    EXPECT_EQ(rig.bridge->writes(), 1);

    // Hidden: no wall; shown: the last place again.
    rig.bridge->set_visible(false);
    EXPECT_TRUE(rig.world.members.empty());
    rig.bridge->set_visible(true);
    EXPECT_EQ(rig.member().rect, (WallRect{10, 10, 300, 44}));
    EXPECT_EQ(rig.world.writes, 3);

    // Attached again to the same world: one listener, nothing written.
    rig.bridge->attach(&rig.world);
    EXPECT_EQ(rig.world.listeners.size(), 1u);
    EXPECT_EQ(rig.world.writes, 3);

    // Detached: neither member nor listener, and hits are not heard.
    rig.bridge->detach();
    EXPECT_TRUE(rig.world.members.empty());
    EXPECT_TRUE(rig.world.listeners.empty());
    rig.bridge->on_collision({"pet", ISLAND_MEMBER_ID, 500.0, 1, 0});
    EXPECT_TRUE(rig.bumps.empty());

    // Another world gets the wall from the latest state.
    rig.bridge->attach(&other);
    EXPECT_EQ(other.members.at(ISLAND_MEMBER_ID).rect, (WallRect{10, 10, 300, 44}));
    EXPECT_EQ(other.listeners.size(), 1u);
}

}  // namespace
}  // namespace pet::island
