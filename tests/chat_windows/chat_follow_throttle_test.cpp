#include "pet/chat_windows/chat_follow_throttle.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/fake_clock.h"
#include "tests/support/process_events_until.h"

namespace pet::chat_windows {
namespace {

// Scheduled calls run when the fake clock passes their time.
class FakeTimers {
  public:
    explicit FakeTimers(pet::testing::FakeClock& clock) : clock_(clock) {}

    ChatFollowThrottle::Schedule schedule() {
        return [this](int delay_ms, std::function<void()> fire) {
            due_.emplace(clock_.now() + delay_ms / 1000.0, std::move(fire));
        };
    }

    // Moves the clock to `seconds`, running what falls due on the way.
    void run_until(double seconds) {
        while (!due_.empty() && due_.begin()->first <= seconds + 1e-9) {
            auto next = due_.extract(due_.begin());
            clock_.set(next.key());
            next.mapped()();
        }
        clock_.set(seconds);
    }

  private:
    pet::testing::FakeClock& clock_;
    std::multimap<double, std::function<void()>> due_;
};

TEST(ChatFollowThrottle, DragOfOneSecondMovesTheWindowAtMostOncePerIntervalToTheFinalSpot) {
    pet::testing::FakeClock clock(0.0);
    FakeTimers timers(clock);
    int pet_x = 0;
    std::vector<int> window_moves;
    ChatFollowThrottle throttle([] { return true; }, [&] { window_moves.push_back(pet_x); },
                                timers.schedule());
    // 100 moves in one second, one every 10 ms.
    for (int i = 0; i < 100; ++i) {
        timers.run_until(i * 0.010);
        pet_x = i + 1;
        throttle.pet_moved();
    }
    timers.run_until(2.0);
    EXPECT_LE(window_moves.size(), 26u);
    EXPECT_GE(window_moves.size(), 20u);
    ASSERT_FALSE(window_moves.empty());
    EXPECT_EQ(window_moves.back(), 100);
    EXPECT_FALSE(throttle.pending());
}

TEST(ChatFollowThrottle, InactiveWindowIsNeitherScheduledNorMoved) {
    pet::testing::FakeClock clock(0.0);
    FakeTimers timers(clock);
    bool active = false;
    int moves = 0;
    ChatFollowThrottle throttle([&] { return active; }, [&] { ++moves; }, timers.schedule());
    throttle.pet_moved();
    EXPECT_FALSE(throttle.pending());
    active = true;
    throttle.pet_moved();
    active = false;  // hidden or unfollowed while the interval ran
    timers.run_until(1.0);
    EXPECT_EQ(moves, 0);
    active = true;
    throttle.pet_moved();
    timers.run_until(2.0);
    EXPECT_EQ(moves, 1);
}

TEST(ChatFollowThrottle, IntervalEndingAfterTheThrottleIsGoneDoesNothing) {
    pet::testing::FakeClock clock(0.0);
    FakeTimers timers(clock);
    int moves = 0;
    {
        ChatFollowThrottle throttle([] { return true; }, [&] { ++moves; }, timers.schedule());
        throttle.pet_moved();
    }
    timers.run_until(1.0);
    EXPECT_EQ(moves, 0);
}

TEST(ChatFollowThrottle, QtTimerMovesTheWindowOnceForABurst) {
    int moves = 0;
    ChatFollowThrottle throttle([] { return true; }, [&] { ++moves; });
    for (int i = 0; i < 10; ++i) {
        throttle.pet_moved();
    }
    EXPECT_TRUE(pet::testing::process_events_until([&] { return !throttle.pending(); }, 5000));
    EXPECT_EQ(moves, 1);
}

}  // namespace
}  // namespace pet::chat_windows
