#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>

#include <fcntl.h>
#include <unistd.h>

#include <functional>

#include "pet/overlay/input_passthrough.h"
#include "pet/overlay/tick_driver.h"
#include "tests/overlay/overlay_fixture.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_native_window_api.h"
#include "tests/support/poll_until.h"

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
            auto made = std::make_unique<Controller>(w, api, controller_options());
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
    virtual Controller::Options controller_options() {
        Controller::Options options;
        options.cursor_pos = [this] { return cursor; };
        options.press_active = [this] { return pressing; };
        return options;
    }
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

// Pointer motion as the display reports it: a byte on a pipe wakes the
// event loop, and reading drains it.
class PipeMotion : public platform::PointerMotionWatch {
  public:
    explicit PipeMotion(int read_end) : read_end_(read_end) {}
    bool moved() override {
        bool any = std::exchange(first_, false);
        char bytes[64];
        while (::read(read_end_, bytes, sizeof bytes) > 0) {
            any = true;
        }
        return any;
    }
    int descriptor() const override { return read_end_; }

  private:
    int read_end_;
    bool first_ = true;
};

// With the pet moved to (60, 140) its opaque block is (160..360, 240..340).
constexpr QPoint ON_PET_MOVED(200, 300);
// Above that pet's block, and on the block of the pet at (0, 0).
constexpr QPoint ABOVE_MOVED_PET(200, 120);

struct EventDrivenFixture : PassthroughFixture {
    int pipe_ends[2] = {-1, -1};

    void SetUp() override {
        ASSERT_EQ(::pipe2(pipe_ends, O_NONBLOCK | O_CLOEXEC), 0);
        PassthroughFixture::SetUp();
        window.paint_at_once = true;
        sprite = window.sprites().front();
        sprites.clip_of(*sprite)->set_frames(
            {testing::canvas_with({{QRect(100, 100, 200, 100), QColor(220, 30, 30)}}),
             testing::canvas_with({})});
    }
    void TearDown() override {
        window.hide();
        ::close(pipe_ends[0]);
        ::close(pipe_ends[1]);
    }
    Controller::Options controller_options() override {
        Controller::Options options = PassthroughFixture::controller_options();
        options.watch_motion = [this] { return std::make_unique<PipeMotion>(pipe_ends[0]); };
        return options;
    }

    void move_pointer(QPoint to) {
        cursor = to;
        ASSERT_EQ(::write(pipe_ends[1], "m", 1), 1);
    }
    void show_frame(int index) {
        sprites.clip_of(*sprite)->show_frame(index);
        window.tick_advance(0.016);
    }
    void press(QEvent::Type type) {
        pressing = type == QEvent::MouseButtonPress;
        const QPointF local = window.mapFromGlobal(QPointF(cursor));
        QMouseEvent event(type, local, QPointF(cursor), Qt::LeftButton,
                          pressing ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &event);
    }
    // Lets the evaluations the step asked for run.
    void settle() {
        ASSERT_TRUE(testing::poll_until(
            [this] {
                QCoreApplication::processEvents();
                return !controller->evaluation_pending();
            },
            5.0));
    }

    sprite::PetSprite* sprite = nullptr;
};

TEST_F(EventDrivenFixture, ARecordedSessionGetsThePollsDecisionsWithoutPolling) {
    ASSERT_TRUE(controller->event_driven());
    settle();
    struct Step {
        const char* what;
        std::function<void()> act;
        // Whether the step is a notice at all: a pet changing frame away
        // from the pointer is none.
        bool notices;
    };
    const Step steps[] = {
        {"pointer onto the pet", [&] { move_pointer(ON_PET); }, true},
        {"the pet's frame turns clear under it", [&] { show_frame(1); }, true},
        {"and back", [&] { show_frame(0); }, true},
        {"the pet walks away", [&] { sprite->set_pos(QPointF(60, 140)); }, true},
        {"pointer follows", [&] { move_pointer(ON_PET_MOVED); }, true},
        {"pointer out of the window", [&] { move_pointer(OUTSIDE); }, true},
        {"the pet changes frame away from the pointer", [&] { show_frame(1); }, false},
        {"pointer above the pet", [&] { move_pointer(ABOVE_MOVED_PET); }, true},
        {"the pet walks under the resting pointer",
         [&] {
             show_frame(0);
             sprite->set_pos(QPointF(0, 0));
         },
         true},
        {"press on it", [&] { press(QEvent::MouseButtonPress); }, true},
        {"the pet leaves while pressed", [&] { sprite->set_pos(QPointF(60, 140)); }, true},
        {"release over air", [&] { press(QEvent::MouseButtonRelease); }, true},
        {"the user's switch", [&] { window.set_effective_mouse_through(true); }, true},
        {"switched back", [&] { window.set_effective_mouse_through(false); }, true},
        {"pointer back over the pet", [&] { move_pointer(ON_PET_MOVED); }, true},
    };
    std::vector<bool> decisions;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const int evaluations = controller->evaluations();
        step.act();
        settle();
        // What a 10 ms poll would write now.
        const bool poll = controller->should_click_through(cursor);
        EXPECT_EQ(flag(), poll);
        EXPECT_EQ(window.testAttribute(Qt::WA_TransparentForMouseEvents), poll);
        EXPECT_EQ(controller->evaluations() > evaluations, step.notices);
        // Quiet between notices: nothing runs.
        EXPECT_FALSE(controller->polling());
        decisions.push_back(poll);
    }
    // The session really flips the answer both ways.
    EXPECT_EQ(decisions, (std::vector<bool>{false, true, false, true, false, false, false, true,
                                            false, false, false, true, true, true, false}));
}

}  // namespace
}  // namespace pet::overlay
