// The capsule's effects in the window: the status dot and its sonar ring,
// do-not-disturb and the effects switch, and the pricing tier's timer over
// a wall clock of the test's own. The monotonic clock is frozen where a
// bounce must be seen: the springs then hold their first kick.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimeZone>

#include <memory>

#include "pet/island/dynamic_island.h"
#include "tests/island/memory_island_config.h"
#include "tests/support/process_events_until.h"

namespace pet::island {
namespace {

using json::Json;
using testing::MemoryConfig;

struct Fixture {
    explicit Fixture(Json group) {
        config->data["dynamic_island"] = std::move(group);
        window = std::make_unique<DynamicIsland>(config, nullptr);
        window->set_screen_areas([](int, int) { return std::optional<IRect>({0, 0, 1920, 1040}); });
        window->set_monotonic_clock([this] { return now; });
        window->set_quiet_check([this](bool) { return quiet; });
        window->show();
    }
    std::shared_ptr<MemoryConfig> config = std::make_shared<MemoryConfig>();
    std::unique_ptr<DynamicIsland> window;
    double now = 100.0;
    bool quiet = false;
};

TEST(IslandEffects, WorkShowsTheAccentDotAndSonarWithABounceUnlessQuiet) {
    for (const bool quiet : {false, true}) {
        SCOPED_TRACE(quiet ? "do-not-disturb" : "free");
        Fixture f({{"x", 800}, {"y", 300}});
        f.quiet = quiet;
        f.window->set_kyv_state("working");
        EXPECT_EQ(f.window->status_dot_state(), DotState::Working);
        EXPECT_EQ(f.window->status_dot_style().color, "#40b8ff");
        EXPECT_TRUE(f.window->sonar_running());
        EXPECT_EQ(f.window->motion().kick_y(), quiet ? 0.0 : 4.5);
        // Replies bounce even while quiet.
        f.window->notify_event("reply");
        EXPECT_DOUBLE_EQ(f.window->motion().kick_y(), 6.5);
        f.window->set_kyv_state("idle");
        EXPECT_FALSE(f.window->sonar_running());
    }
}

TEST(IslandEffects, EffectsOffLeaveTheDotAndRingAlone) {
    Fixture f({{"x", 800}, {"y", 300}, {"event_effects", false}});
    f.window->notify_event("reply");
    f.window->bump(3.0, 1.0, 0.0);
    f.window->set_kyv_state("thinking");
    EXPECT_EQ(f.window->motion().kick_y(), 0.0);
    EXPECT_EQ(f.window->motion().tilt_velocity(), 0.0);
    EXPECT_FALSE(f.window->motion().breathing(f.now));
    EXPECT_EQ(f.window->status_dot_state(), DotState::Working);
    EXPECT_TRUE(f.window->sonar_running());
}

TEST(IslandEffects, SonarOnlyOnAFreeCapsuleWithItsDot) {
    Fixture hidden_status({{"x", 800}, {"y", 300}, {"show_status", false}});
    hidden_status.window->set_agent_active(true);
    EXPECT_FALSE(hidden_status.window->sonar_running());

    Fixture docked({{"x", 800}, {"y", 0}, {"dock_edge", "top"}});
    docked.window->set_agent_active(true);
    EXPECT_FALSE(docked.window->sonar_running());

    Fixture card({{"x", 800}, {"y", 300}});
    card.window->set_agent_active(true);
    EXPECT_TRUE(card.window->sonar_running());
    card.window->expand_card();
    EXPECT_FALSE(card.window->sonar_running());
    card.window->collapse_card(false);
    EXPECT_TRUE(card.window->sonar_running());
    card.window->hide();
    EXPECT_FALSE(card.window->sonar_running());
}

TEST(IslandEffects, TheTierModeBouncesOnceAtEachBoundary) {
    // 2024-01-08 is an ordinary Monday; the test's clock runs from half a
    // second before noon in Beijing.
    const QDateTime start(QDate(2024, 1, 8), QTime(11, 59, 59, 500), QTimeZone("Asia/Shanghai"));
    Fixture f({{"x", 800}, {"y", 300}, {"info_mode", "balance_tier"}});
    QElapsedTimer running;
    running.start();
    f.window->set_wall_clock([&] { return start.addMSecs(running.elapsed()); });
    EXPECT_EQ(f.window->balance_tier_display_text(), "高峰 → 12:00");
    EXPECT_GT(f.window->tier_timer_remaining_ms(), 0);
    EXPECT_LE(f.window->tier_timer_remaining_ms(), 750);
    EXPECT_EQ(f.window->motion().kick_y(), 0.0);
    ASSERT_TRUE(testing::process_events_until(
        [&] { return f.window->tier_timer_remaining_ms() > 3600 * 1000; }, 10000));
    EXPECT_DOUBLE_EQ(f.window->motion().kick_y(), 5.5);
    EXPECT_EQ(f.window->balance_tier_display_text(), "空闲 → 14:00");

    f.config->data["dynamic_island"]["info_mode"] = "time";
    f.window->refresh_from_config();
    EXPECT_EQ(f.window->tier_timer_remaining_ms(), -1);
    f.config->data["dynamic_island"]["info_mode"] = "balance_tier";
    f.window->refresh_from_config();
    f.window->hide();
    EXPECT_EQ(f.window->tier_timer_remaining_ms(), -1);
}

}  // namespace
}  // namespace pet::island
