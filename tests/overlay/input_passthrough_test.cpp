#include <gtest/gtest.h>

#include <QCoreApplication>

#include "pet/overlay/input_passthrough.h"
#include "pet/overlay/tick_driver.h"
#include "tests/overlay/overlay_fixture.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_native_window_api.h"

namespace pet::overlay {
namespace {

using Controller = InputPassthroughController;
using Writes = std::vector<std::string>;

TEST(PassthroughDecision, BranchesInOrder) {
    struct Case {
        bool mouse_through, press, visible, inside, transparent, through;
    };
    const Case cases[] = {
        // The user's switch wins over a press and a hidden window.
        {true, true, false, false, false, true},
        {true, false, true, true, false, true},
        // A press or a hidden window keeps input, whatever the pixel.
        {false, true, true, true, true, false},
        {false, false, false, true, true, false},
        // Outside the box input is kept.
        {false, false, true, false, true, false},
        // Inside, the pixel decides.
        {false, false, true, true, true, true},
        {false, false, true, true, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            passthrough_decision(c.mouse_through, c.press, c.visible, c.inside, c.transparent),
            c.through)
            << c.mouse_through << c.press << c.visible << c.inside << c.transparent;
    }
}

constexpr QPoint ON_PET(150, 150);
constexpr QPoint ON_AIR(500, 400);
constexpr QPoint OUTSIDE(900, 700);

struct PassthroughFixture : ::testing::Test {
    testing::FakeClock clock;
    TickDriver driver{nullptr,
                      {.clock = clock.fn(),
                       .power_probe = [] { return true; },
                       .refresh_rate = [] { return 60.0; },
                       .metrics_enabled = false}};
    testing::SpriteSet sprites;
    testing::RecordingWindow window{&driver};
    testing::FakeNativeWindowApi api;
    QPoint cursor = ON_AIR;
    bool pressing = false;
    Controller* controller = nullptr;

    void SetUp() override {
        window.set_desktop_bounds([] { return QRect(0, 0, 700, 500); });
        auto& sprite =
            sprites.add(QPointF(0, 0),
                        testing::canvas_with({{QRect(100, 100, 200, 100), QColor(220, 30, 30)}}));
        window.add_sprite(&sprite);
        window.set_input_controller_factory([this](OverlayWindow& w) {
            auto made = std::make_unique<Controller>(
                w, api,
                Controller::Options{.cursor_pos = [this] { return cursor; },
                                    .press_active = [this] { return pressing; }});
            controller = made.get();
            return made;
        });
        window.show();
        window.grab();  // the hit mask is the frame last painted
        ASSERT_NE(controller, nullptr);
        ASSERT_NE(window.windowHandle(), nullptr);
    }
    bool flag() const { return api.through.at(window.windowHandle()); }
    void settle() { QCoreApplication::processEvents(); }
};

TEST_F(PassthroughFixture, AnUnchangedPollMakesNoPlatformCall) {
    settle();
    controller->refresh();
    EXPECT_TRUE(window.testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(flag());
    const size_t written = api.writes.size();
    for (int i = 0; i < 200; ++i) {
        controller->refresh();
    }
    EXPECT_EQ(api.writes.size(), written);

    cursor = ON_PET;
    controller->refresh();
    EXPECT_EQ(Writes(api.writes.begin() + written, api.writes.end()), Writes{"click_through=0"});
    EXPECT_FALSE(window.testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_FALSE(flag());

    // A press keeps input even over a transparent pixel.
    cursor = ON_AIR;
    pressing = true;
    controller->refresh();
    EXPECT_FALSE(flag());
    pressing = false;
    controller->refresh();
    EXPECT_TRUE(flag());

    // Repaired at the next poll when another party changed the flag.
    api.through[window.windowHandle()] = false;
    controller->refresh();
    EXPECT_TRUE(flag());
}

TEST_F(PassthroughFixture, ARecreatedNativeWindowIsWrittenInPairs) {
    settle();
    controller->refresh();
    ASSERT_TRUE(flag());
    const size_t written = api.writes.size();
    // Attribute and flag already read the target; only the id changed.
    api.forced_id = 0xFEED;
    EXPECT_TRUE(controller->apply_through(true));
    EXPECT_EQ(Writes(api.writes.begin() + written, api.writes.end()),
              (Writes{"click_through=0", "click_through=1"}));
    EXPECT_FALSE(controller->apply_through(true));
}

TEST_F(PassthroughFixture, TheReconcileAfterAShowReplaysAndOneAfterAHideDoesNothing) {
    window.hide();
    EXPECT_FALSE(controller->polling());
    EXPECT_FALSE(flag());  // hidden: passthrough off
    settle();

    window.show();
    EXPECT_TRUE(flag());  // converged before the first tick
    size_t written = api.writes.size();
    settle();
    EXPECT_EQ(Writes(api.writes.begin() + written, api.writes.end()),
              (Writes{"click_through=0", "click_through=1"}));

    window.show();  // no-op: already visible
    controller->resume();
    controller->pause();
    written = api.writes.size();
    settle();
    EXPECT_EQ(api.writes.size(), written);
}

TEST_F(PassthroughFixture, TheUsersSwitchSurvivesAHide) {
    window.set_effective_mouse_through(true);
    cursor = ON_PET;
    controller->refresh();
    EXPECT_TRUE(flag());
    window.hide();
    EXPECT_TRUE(flag());
    EXPECT_TRUE(window.testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST_F(PassthroughFixture, PollStepFollowsTheCursorAndTheDrag) {
    cursor = OUTSIDE;
    controller->refresh();
    EXPECT_EQ(controller->poll_interval_ms(), Controller::IDLE_POLL_INTERVAL_MS);
    cursor = ON_AIR;
    controller->refresh();
    EXPECT_EQ(controller->poll_interval_ms(), Controller::NORMAL_POLL_INTERVAL_MS);

    // A drag owns the step until it is released, wherever the cursor goes;
    // also a drag of another window (the island) with no press here.
    controller->set_drag_active(true);
    EXPECT_EQ(controller->poll_interval_ms(), Controller::DRAG_POLL_INTERVAL_MS);
    cursor = OUTSIDE;
    controller->refresh();
    EXPECT_EQ(controller->poll_interval_ms(), Controller::DRAG_POLL_INTERVAL_MS);
    // Released away from the window: the idle step at once.
    controller->set_drag_active(false);
    EXPECT_EQ(controller->poll_interval_ms(), Controller::IDLE_POLL_INTERVAL_MS);

    // While the window's own press lasts the step is left alone.
    pressing = true;
    cursor = ON_AIR;
    controller->refresh();
    EXPECT_EQ(controller->poll_interval_ms(), Controller::IDLE_POLL_INTERVAL_MS);
    pressing = false;
    controller->refresh();
    EXPECT_EQ(controller->poll_interval_ms(), Controller::NORMAL_POLL_INTERVAL_MS);
    // Ending a drag at the normal step changes nothing.
    controller->set_drag_active(false);
    EXPECT_EQ(controller->poll_interval_ms(), Controller::NORMAL_POLL_INTERVAL_MS);
}

}  // namespace
}  // namespace pet::overlay
