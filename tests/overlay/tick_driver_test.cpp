#include <gtest/gtest.h>

#include <QApplication>

#include <string>
#include <vector>

#include "pet/media/frame_timer.h"
#include "pet/overlay/tick_driver.h"
#include "tests/overlay/overlay_fixture.h"
#include "tests/support/captured_log.h"
#include "tests/support/child_application.h"
#include "tests/support/child_process.h"
#include "tests/support/fake_clock.h"

namespace pet::overlay {
namespace {

using sprite::PetSprite;
using testing::canvas_with;
using testing::CapturedLog;
using testing::FakeClock;
using testing::RecordingWindow;
using testing::SpriteSet;

const QRect BODY(100, 100, 200, 100);

struct RecordingHost : TickHost {
    std::vector<std::string>* order = nullptr;
    std::string name;
    std::vector<double> steps;
    std::function<void()> during;
    void tick(double dt) override {
        steps.push_back(dt);
        if (order) {
            order->push_back(name);
        }
        if (during) {
            during();
        }
    }
};

struct RecordingExtra : TickExtraController {
    std::vector<std::string>* order = nullptr;
    std::size_t sprites_seen = 0;
    void tick(const std::vector<PetSprite*>& sprites, double) override {
        sprites_seen = sprites.size();
        order->push_back("extra");
    }
};

struct OrderListener : PositionListener {
    OrderListener(std::vector<std::string>* order, std::string name)
        : order(order), name(std::move(name)) {}
    std::vector<std::string>* order;
    std::string name;
    void sprite_moved(PetSprite&) override { order->push_back(name); }
};

struct DriverFixture : ::testing::Test {
    FakeClock clock;
    bool on_ac = false;
    double rate = 60.0;
    TickDriver driver{nullptr,
                      {.clock = clock.fn(),
                       .power_probe = [this] { return on_ac; },
                       .refresh_rate = [this] { return rate; },
                       .metrics_enabled = true}};
    SpriteSet sprites;
    RecordingWindow window{&driver};
    RecordingHost host;
    CapturedLog log{log::Level::Info};

    void SetUp() override { window.set_host(&host); }

    PetSprite& add_sprite(RecordingWindow& to) {
        PetSprite& sprite = sprites.add(QPointF(0, 0), canvas_with({{BODY, Qt::red}}));
        to.add_sprite(&sprite);
        return sprite;
    }
    // Ticks every `step_s` for `seconds` of fake time; `frames` delivers a
    // new animation frame before each tick.
    void run_for(double seconds, double step_s, bool frames = false) {
        for (double t = 0.0; t < seconds - 1e-9; t += step_s) {
            clock.advance(step_s);
            if (frames) {
                driver.note_frame();
            }
            driver.on_tick();
        }
    }
};

TEST_F(DriverFixture, ATickRunsWatchdogsSimulationExtrasAdvanceThenThePostHook) {
    std::vector<std::string> order;
    RecordingWindow second{&driver};
    RecordingHost second_host;
    second.set_host(&second_host);
    window.order = &order;
    second.order = &order;
    host.order = &order;
    host.name = "host1";
    second_host.order = &order;
    second_host.name = "host2";
    RecordingExtra extra;
    extra.order = &order;
    driver.add_extra_controller(&extra);
    driver.add_extra_controller(&extra);
    PetSprite& a = add_sprite(window);
    PetSprite& b = add_sprite(second);
    OrderListener moved_a{&order, "advance1"};
    OrderListener moved_b{&order, "advance2"};
    window.add_position_listener(&a, &moved_a);
    second.add_position_listener(&b, &moved_b);
    a.set_velocity(QPointF(100, 0));
    b.set_velocity(QPointF(100, 0));
    driver.set_post_advance([&](double) { order.push_back("post"); });

    driver.on_tick();
    EXPECT_EQ(order, (std::vector<std::string>{"watchdog", "watchdog", "host1", "host2", "extra",
                                               "advance1", "advance2", "post"}));
    EXPECT_EQ(extra.sprites_seen, 2u);
    EXPECT_EQ(driver.tick_count(), 1);
}

TEST_F(DriverFixture, AWindowDeletedDuringTheSimulationIsSkipped) {
    auto doomed = std::make_unique<RecordingWindow>(&driver);
    add_sprite(window);
    add_sprite(*doomed);
    host.during = [&] { doomed.reset(); };  // a screen hot-plug drops its window
    driver.on_tick();
    EXPECT_EQ(driver.windows(), (std::vector<TickedWindow*>{&window}));
    EXPECT_EQ(window.watchdogs, 1);
}

TEST_F(DriverFixture, TheStepIsCappedAfterAStallButNotInSlowTiers) {
    add_sprite(window);
    window.show();
    driver.start();
    ASSERT_TRUE(driver.timer_active());
    clock.advance(0.5);  // a first tick takes the interval, whatever the clock says
    driver.on_tick();
    clock.advance(0.2);
    driver.on_tick();
    ASSERT_EQ(host.steps.size(), 2u);
    EXPECT_DOUBLE_EQ(host.steps[0], 0.016);
    EXPECT_DOUBLE_EQ(host.steps[1], 0.05);

    run_for(1.3, 0.1);  // still and no frames: T2 after the tail and the hold
    ASSERT_EQ(driver.applied_tier(), TIER_IDLE_STILL);
    EXPECT_EQ(driver.timer_interval_ms(), 250);
    EXPECT_EQ(driver.timer_type(), Qt::CoarseTimer);
    clock.advance(0.3);
    driver.on_tick();
    EXPECT_NEAR(host.steps.back(), 0.3, 1e-9);
}

TEST_F(DriverFixture, AnAnimatingStillPetRunsAt42MsOnBatteryAndFullSpeedOnMains) {
    add_sprite(window);
    window.show();
    driver.start();
    run_for(0.4, 0.016, true);
    EXPECT_EQ(driver.applied_tier(), TIER_ACTIVE);
    EXPECT_TRUE(media::frame_pulse_running());  // the clips' frames fall on the ticks
    run_for(0.78, 0.016, true);
    EXPECT_EQ(driver.applied_tier(), TIER_ACTIVE);  // the 800 ms hold is not over
    run_for(0.05, 0.016, true);
    EXPECT_EQ(driver.applied_tier(), TIER_IDLE_ANIM);
    EXPECT_EQ(driver.timer_interval_ms(), 42);
    EXPECT_EQ(driver.timer_type(), Qt::CoarseTimer);
    EXPECT_EQ(log.matching("tick 档位 T0→T1 触发因=animating interval=42ms（降载）").size(), 1u);
    driver.on_tick();
    EXPECT_FALSE(media::frame_pulse_running());  // 42 ms apart: the clips keep their own timers

    on_ac = true;  // seen once the 5 s power cache runs out
    run_for(5.0, 0.042, true);
    EXPECT_EQ(driver.applied_tier(), TIER_IDLE_ANIM);
    EXPECT_EQ(driver.timer_interval_ms(), 16);
    EXPECT_EQ(driver.timer_type(), Qt::PreciseTimer);
    EXPECT_EQ(log.matching("tick 电源切换：T1 interval=16ms 电源=AC（触发因=power）").size(), 1u);
    driver.on_tick();
    EXPECT_TRUE(media::frame_pulse_running());

    // No frame for 0.5 s: T2 after another hold.
    run_for(1.4, 0.016);
    EXPECT_EQ(driver.applied_tier(), TIER_IDLE_STILL);
    driver.on_tick();
    EXPECT_FALSE(media::frame_pulse_running());
}

TEST_F(DriverFixture, HiddenWindowsReachTheOccludedTierWhoseTicksOnlyReevaluate) {
    add_sprite(window);
    window.show();
    driver.start();
    window.hide();
    run_for(0.4, 0.1);
    EXPECT_EQ(driver.applied_tier(), TIER_ACTIVE);
    run_for(0.8, 0.1);
    ASSERT_EQ(driver.applied_tier(), TIER_OCCLUDED);
    EXPECT_EQ(driver.timer_interval_ms(), 1000);
    EXPECT_EQ(log.matching("触发因=hidden").size(), 1u);

    const auto steps = host.steps.size();
    const int watchdogs = window.watchdogs;
    const auto ticks = driver.tick_count();
    clock.advance(1.0);
    driver.on_tick();
    EXPECT_EQ(host.steps.size(), steps);
    EXPECT_EQ(window.watchdogs, watchdogs);
    EXPECT_EQ(driver.tick_count(), ticks);

    window.show();  // full speed within the show, before any tick
    EXPECT_EQ(driver.applied_tier(), TIER_ACTIVE);
    EXPECT_EQ(driver.timer_interval_ms(), 16);
}

TEST_F(DriverFixture, APressInAnIdleTierIsFullSpeedWithinTheEvent) {
    add_sprite(window);
    window.show();
    driver.start();
    run_for(1.3, 0.1);
    ASSERT_EQ(driver.applied_tier(), TIER_IDLE_STILL);
    window.note_kinetic();
    EXPECT_EQ(driver.applied_tier(), TIER_ACTIVE);
    EXPECT_EQ(driver.timer_interval_ms(), 16);
    EXPECT_EQ(log.matching("tick 档位 T2→T0 触发因=kinetic_tail interval=16ms（满速）").size(), 1u);
}

TEST_F(DriverFixture, TheFullSpeedIntervalFollowsTheRefreshRate) {
    add_sprite(window);
    driver.start();
    rate = 144.0;
    driver.refresh_tick_interval();
    EXPECT_EQ(driver.timer_interval_ms(), 7);
    EXPECT_EQ(driver.timer_type(), Qt::PreciseTimer);
}

TEST_F(DriverFixture, SuspendPausesEveryClipAndResumeOnlyWhatIsVisible) {
    PetSprite& a = add_sprite(window);
    PetSprite& b = add_sprite(window);
    driver.start();
    driver.set_suspended(true);
    EXPECT_EQ(driver.applied_tier(), TIER_OCCLUDED);  // at once, no hold
    EXPECT_TRUE(sprites.clip_of(a)->paused);
    EXPECT_TRUE(sprites.clip_of(b)->paused);
    driver.set_suspended(true);
    EXPECT_EQ(sprites.clip_of(a)->pauses, 1);

    driver.set_suspended(false);  // the window is hidden: clips stay paused
    EXPECT_FALSE(driver.suspended());
    EXPECT_TRUE(sprites.clip_of(a)->paused);
    EXPECT_EQ(driver.applied_tier(), TIER_ACTIVE);

    window.show();
    b.set_visible(false);
    driver.set_suspended(true);
    int resumes = 0;
    driver.set_on_user_resume([&] { ++resumes; });
    window.note_user_input();  // a click while locked ends the suspend through the shell
    EXPECT_EQ(resumes, 1);
    driver.set_on_user_resume({});
    window.note_user_input();
    EXPECT_FALSE(driver.suspended());
    EXPECT_FALSE(sprites.clip_of(a)->paused);
    EXPECT_TRUE(sprites.clip_of(b)->paused);
}

TEST_F(DriverFixture, NoPetNoTicks) {
    driver.start();
    EXPECT_FALSE(driver.timer_active());
    EXPECT_TRUE(driver.suspended_for_empty());
    PetSprite& sprite = add_sprite(window);
    EXPECT_TRUE(driver.timer_active());
    EXPECT_EQ(driver.applied_tier(), TIER_ACTIVE);
    window.remove_sprite(&sprite);
    EXPECT_FALSE(driver.timer_active());
    add_sprite(window);
    EXPECT_TRUE(driver.timer_active());
    driver.detach(&window);
    EXPECT_FALSE(driver.timer_active());
}

TEST_F(DriverFixture, ASlowTickIsLoggedAndIntervalsAreReportedEveryMinute) {
    add_sprite(window);
    window.show();
    driver.start();
    host.during = [this] { clock.advance(0.06); };
    driver.on_tick();
    EXPECT_EQ(log.matching("tick 慢帧 60.0ms（阈值 50ms）tier=T0", log::Level::Warning).size(), 1u);
    host.during = {};
    driver.governor().notify_kinetic();
    for (int i = 0; i < 3; ++i) {
        clock.advance(0.016);
        driver.note_kinetic();
        driver.on_tick();
    }
    clock.advance(60.0);
    driver.note_kinetic();
    driver.on_tick();
    const auto reports = log.matching("tick 间隔", log::Level::Info);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("tier=T0 标称=16ms n=4"), std::string::npos) << reports[0];
}

// Exit code: the number of tier log lines one suspend and resume wrote.
PET_TEST_CHILD(tier_lines) {
    CapturedLog log{log::Level::Info};
    pet::testing::ChildApplication<QApplication> app("tier_lines");
    TickDriver driver(nullptr,
                      {.power_probe = [] { return true; }, .refresh_rate = [] { return 60.0; }});
    driver.set_suspended(true);
    driver.set_suspended(false);
    const bool has_metrics = driver.metrics() != nullptr;
    return log.count_containing("tick 档位") + (has_metrics ? 100 : 0);
}

TEST(TickMetricsSwitchTest, OffInAnyCaseWithBlanksSilencesTierLines) {
    struct Case {
        std::vector<std::string> env;
        int code;
    };
    const Case cases[] = {
        {{"PET_TICK_METRICS=  OFF "}, 0},
        {{"PET_TICK_METRICS=false"}, 0},
        {{"PET_TICK_METRICS="}, 102},
        {{"PET_TICK_METRICS=1"}, 102},
    };
    for (const auto& c : cases) {
        auto child = testing::ChildProcess::start("tier_lines", {}, c.env);
        EXPECT_EQ(child.wait_for(60.0), c.code) << c.env[0];
    }
}

}  // namespace
}  // namespace pet::overlay
