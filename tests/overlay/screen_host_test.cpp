#include <gtest/gtest.h>

#include <vector>

#include "pet/overlay/screen_host.h"
#include "pet/overlay/shell_overlay_window.h"
#include "pet/overlay/tick_driver.h"
#include "pet/sprite/behavior_controller.h"
#include "tests/overlay/overlay_fixture.h"
#include "tests/sprite/sprite_scene.h"
#include "tests/support/fake_clock.h"

namespace pet::overlay {
namespace {

using sprite::PetSprite;

struct RecordingExtra : HostExtraController {
    std::vector<std::size_t> ticks;
    std::vector<QRect> bounds;
    std::vector<const PetSprite*> forgotten;
    HostExtraController* add_on_tick = nullptr;
    ScreenHost* host = nullptr;
    void tick(const std::vector<PetSprite*>& sprites, double) override {
        ticks.push_back(sprites.size());
        if (add_on_tick) {
            host->add_host_extra(std::exchange(add_on_tick, nullptr));
        }
    }
    void set_bounds(const QRect& rect) override { bounds.push_back(rect); }
    void forget(PetSprite& sprite) override { forgotten.push_back(&sprite); }
};

struct HostFixture : ::testing::Test {
    testing::FakeClock clock;
    TickDriver driver{nullptr, testing::quiet_driver_options(clock)};
    ShellOverlayWindow window{&driver};
    ScreenHost host{nullptr, window, QRect(0, 0, 3200, 1040)};
    testing::SpriteScene scene;
};

TEST_F(HostFixture, BoundsAndStandableRectanglesReachEverySprite) {
    EXPECT_EQ(window.host(), &host);
    EXPECT_EQ(window.behavior(), &host.behavior());
    PetSprite& sprite = scene.add(QPointF(100, 500));
    window.add_sprite(&sprite);
    RecordingExtra extra;
    host.add_host_extra(&extra);

    const QRect left(0, 0, 1920, 1040);
    const QRect right(1920, 0, 1280, 984);
    host.set_activity({{nullptr, left}, {nullptr, right}});
    ASSERT_TRUE(sprite.clamp_rects().has_value());
    EXPECT_EQ(*sprite.clamp_rects(), (QList<QRectF>{QRectF(left), QRectF(right)}));

    // New bounds keep the standable set as the clamp set, never the bare
    // bounding rectangle.
    const QRect smaller(0, 0, 3000, 1000);
    host.set_bounds(smaller);
    EXPECT_EQ(sprite.bounds(), QRectF(smaller));
    EXPECT_EQ(host.behavior().bounds(), smaller);
    EXPECT_EQ(sprite.clamp_rects()->size(), 2);
    EXPECT_EQ(extra.bounds, (std::vector<QRect>{smaller}));
    EXPECT_EQ(host.describe().toStdString(),
              "<ScreenHost ? bounds=0,0,3000x1000 activity=2 sprites=1>");

    host.set_activity({});
    EXPECT_FALSE(sprite.clamp_rects().has_value());

    window.remove_sprite(&sprite, false);
    EXPECT_EQ(extra.forgotten, (std::vector<const PetSprite*>{&sprite}));
}

TEST_F(HostFixture, ExtrasRunEveryPassAndOneAddedMidPassJoinsTheNext) {
    RecordingExtra first;
    RecordingExtra late;
    first.host = &host;
    first.add_on_tick = &late;
    host.add_host_extra(&first);
    host.tick(0.016);  // no sprites: every controller is still called
    EXPECT_EQ(first.ticks, (std::vector<std::size_t>{0}));
    EXPECT_TRUE(late.ticks.empty());
    host.tick(0.016);
    EXPECT_EQ(late.ticks.size(), 1u);
}

}  // namespace
}  // namespace pet::overlay
