// The fullscreen and cursor watcher with scripted probes and a fake clock,
// and the visibility gate that decides when the cursor is polled.
#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <QSignalSpy>
#include <QTest>

#include "pet/overlay/fullscreen_cursor_watcher.h"
#include "pet/overlay/overlay_visibility_gate.h"
#include "tests/support/fake_clock.h"
#include "tests/support/process_events_until.h"

namespace pet::overlay {
namespace {

using platform::CursorState;

struct Fixture {
    testing::FakeClock clock;
    std::shared_ptr<CursorState> cursor = std::make_shared<CursorState>(CursorState::Showing);
    std::shared_ptr<bool> fullscreen = std::make_shared<bool>(false);
    std::shared_ptr<int> cursor_polls = std::make_shared<int>(0);
    OverlayVisibilityGate gate;
    QObject window;
    std::unique_ptr<FullscreenCursorWatcher> watcher;
    std::vector<CursorState> cursor_signals;
    std::vector<bool> fullscreen_signals;

    Fixture() {
        watcher = std::make_unique<FullscreenCursorWatcher>(
            nullptr, [f = fullscreen] { return *f; },
            [c = cursor, n = cursor_polls] {
                ++*n;
                return *c;
            },
            clock.fn(), &gate);
        QObject::connect(watcher.get(), &FullscreenCursorWatcher::cursor_visibility_changed,
                         [this](CursorState state) { cursor_signals.push_back(state); });
        QObject::connect(watcher.get(), &FullscreenCursorWatcher::fullscreen_changed,
                         [this](bool on) { fullscreen_signals.push_back(on); });
    }
    // One cursor poll `seconds` after the previous one.
    void poll_cursor_after(double seconds, CursorState state) {
        clock.advance(seconds);
        *cursor = state;
        watcher->poll_cursor();
    }
};

TEST(FullscreenCursorWatcherTest, HiddenIsReportedOnlyAfterTheDebounceAndThenOnEveryPoll) {
    struct Case {
        const char* name;
        std::vector<std::pair<double, CursorState>> polls;  // (seconds since previous, answer)
        std::vector<CursorState> expected;
    };
    const auto H = CursorState::Hidden;
    const auto S = CursorState::Showing;
    const auto U = CursorState::Unknown;
    const auto P = CursorState::Suppressed;
    const std::vector<Case> cases = {
        {"hidden 0.15 s then shown", {{0, H}, {0.05, H}, {0.05, H}, {0.05, H}, {0.05, S}}, {S}},
        {"hidden from t: first poll at t+0.2 and after",
         {{0, H}, {0.1, H}, {0.1, H}, {0.05, H}},
         {H, H}},
        {"unknown and suppressed keep the spell open",
         {{0, H}, {0.1, U}, {0.05, P}, {0.05, H}},
         {H}},
        {"showing restarts the spell", {{0, H}, {0.15, S}, {0.1, H}, {0.15, H}, {0.05, H}}, {S, H}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        for (const auto& [seconds, state] : c.polls) {
            f.poll_cursor_after(seconds, state);
        }
        EXPECT_EQ(f.cursor_signals, c.expected);
    }
}

TEST(FullscreenCursorWatcherTest, CursorPollsRunOnlyWhileSwitchedOnAndAWindowIsVisible) {
    Fixture f;
    f.watcher->set_cursor_enabled(true);
    EXPECT_FALSE(f.watcher->cursor_polling());  // no window visible

    f.gate.note(&f.window, true);  // polls at once
    EXPECT_TRUE(f.watcher->cursor_polling());
    EXPECT_EQ(*f.cursor_polls, 1);

    // A hidden spell that passed its bound while the windows were hidden is
    // reported by the first poll after they come back.
    f.poll_cursor_after(0.05, CursorState::Hidden);
    f.gate.note(&f.window, false);
    EXPECT_FALSE(f.watcher->cursor_polling());
    f.clock.advance(1.0);
    f.cursor_signals.clear();
    f.gate.note(&f.window, true);
    EXPECT_EQ(f.cursor_signals, std::vector<CursorState>{CursorState::Hidden});

    // Off: polling stops and "SHOWING" ends any click-through, once.
    f.cursor_signals.clear();
    f.watcher->set_cursor_enabled(false);
    f.watcher->set_cursor_enabled(false);
    EXPECT_FALSE(f.watcher->cursor_polling());
    EXPECT_EQ(f.cursor_signals, std::vector<CursorState>{CursorState::Showing});

    f.watcher->set_cursor_enabled(true);
    f.watcher->stop();
    EXPECT_FALSE(f.watcher->cursor_polling());
    f.gate.note(&f.window, false);
    f.gate.note(&f.window, true);
    EXPECT_FALSE(f.watcher->cursor_polling());  // unsubscribed
}

// Stands in for the display's cursor notices: a byte written to its pipe is
// one notice.
class PipeCursorWatch : public platform::CursorChangeWatch {
  public:
    PipeCursorWatch() {
        if (::pipe2(fds_, O_NONBLOCK | O_CLOEXEC) != 0) {
            fds_[0] = fds_[1] = -1;
        }
    }
    ~PipeCursorWatch() override {
        ::close(fds_[0]);
        ::close(fds_[1]);
    }
    bool changed() override {
        bool any = std::exchange(first_, false);
        char bytes[16];
        while (::read(fds_[0], bytes, sizeof bytes) > 0) {
            any = true;
        }
        return any;
    }
    int descriptor() const override { return fds_[0]; }
    int writer() const { return fds_[1]; }

  private:
    int fds_[2] = {-1, -1};
    bool first_ = true;
};

TEST(FullscreenCursorWatcherTest, FollowingChangesAsksOnlyWhenAnotherCursorIsShown) {
    Fixture f;
    auto owned = std::make_unique<PipeCursorWatch>();
    const int notice = owned->writer();
    ASSERT_GE(notice, 0);
    f.watcher->use_change_watch(std::move(owned));
    const auto announce = [&](CursorState state) {
        *f.cursor = state;
        ASSERT_EQ(::write(notice, "c", 1), 1);
    };
    f.watcher->set_cursor_enabled(true);
    f.gate.note(&f.window, true);  // asks once at once
    EXPECT_TRUE(f.watcher->cursor_polling());
    EXPECT_EQ(*f.cursor_polls, 1);

    // The same cursor resting on screen is never asked for again.
    QTest::qWait(200);
    EXPECT_EQ(*f.cursor_polls, 1);
    EXPECT_FALSE(f.watcher->cursor_timer_running());

    // A hidden cursor opens the spell; the timer confirms it after 0.2 s and
    // repeats it while it holds, as polling does.
    f.cursor_signals.clear();
    announce(CursorState::Hidden);
    ASSERT_TRUE(testing::process_events_until([&] { return *f.cursor_polls == 2; }, 5000));
    EXPECT_TRUE(f.watcher->cursor_timer_running());
    f.clock.advance(0.25);
    ASSERT_TRUE(testing::process_events_until([&] { return !f.cursor_signals.empty(); }, 5000));
    EXPECT_EQ(f.cursor_signals.back(), CursorState::Hidden);
    ASSERT_TRUE(testing::process_events_until([&] { return f.cursor_signals.size() >= 2; }, 5000));
    EXPECT_EQ(f.cursor_signals.back(), CursorState::Hidden);

    // Shown again: the timer stops with the first answer that says so.
    announce(CursorState::Showing);
    ASSERT_TRUE(testing::process_events_until(
        [&] { return f.cursor_signals.back() == CursorState::Showing; }, 5000));
    EXPECT_FALSE(f.watcher->cursor_timer_running());
    const int shown = *f.cursor_polls;
    QTest::qWait(200);
    EXPECT_EQ(*f.cursor_polls, shown);

    // Nothing is asked while no pet window is visible.
    f.gate.note(&f.window, false);
    EXPECT_FALSE(f.watcher->cursor_polling());
    const int hidden_windows = *f.cursor_polls;
    announce(CursorState::Hidden);
    QTest::qWait(200);
    EXPECT_EQ(*f.cursor_polls, hidden_windows);
}

TEST(FullscreenCursorWatcherTest, FullscreenEmitsChangesOnlyAndSwitchingOffBringsPetsBack) {
    Fixture f;
    f.watcher->set_fullscreen_enabled(true);
    EXPECT_TRUE(f.watcher->fullscreen_polling());
    f.watcher->poll_fullscreen();
    *f.fullscreen = true;
    f.watcher->poll_fullscreen();
    f.watcher->poll_fullscreen();
    EXPECT_EQ(f.fullscreen_signals, std::vector<bool>{true});

    f.watcher->set_fullscreen_enabled(false);
    EXPECT_FALSE(f.watcher->fullscreen_polling());
    EXPECT_EQ(f.fullscreen_signals, (std::vector<bool>{true, false}));

    // On again: the first poll reports the full-screen program again.
    f.watcher->set_fullscreen_enabled(true);
    f.watcher->poll_fullscreen();
    EXPECT_EQ(f.fullscreen_signals, (std::vector<bool>{true, false, true}));
}

TEST(FullscreenCursorWatcherTest, ThrowingProbesCostOnePollAndChangeNothing) {
    auto fail = std::make_shared<bool>(true);
    testing::FakeClock clock;
    OverlayVisibilityGate gate;
    FullscreenCursorWatcher watcher(
        nullptr,
        [fail]() -> bool {
            if (*fail)
                throw std::runtime_error("x");
            return true;
        },
        [fail]() -> CursorState {
            if (*fail)
                throw std::runtime_error("x");
            return CursorState::Showing;
        },
        clock.fn(), &gate);
    QSignalSpy fullscreen(&watcher, &FullscreenCursorWatcher::fullscreen_changed);
    QSignalSpy cursor(&watcher, &FullscreenCursorWatcher::cursor_visibility_changed);
    watcher.poll_fullscreen();
    watcher.poll_cursor();
    EXPECT_EQ(fullscreen.count(), 0);
    EXPECT_EQ(cursor.count(), 0);
    *fail = false;
    watcher.poll_fullscreen();
    EXPECT_EQ(fullscreen.count(), 1);
}

TEST(FullscreenCursorWatcherTest, TheRealTimerDeliversHiddenAfterTheDebounce) {
    // The monotonic clock and the 50 ms timer, bounded generously.
    OverlayVisibilityGate gate;
    QObject window;
    FullscreenCursorWatcher watcher(
        nullptr, [] { return false; }, [] { return CursorState::Hidden; }, {}, &gate);
    QSignalSpy cursor(&watcher, &FullscreenCursorWatcher::cursor_visibility_changed);
    watcher.set_cursor_enabled(true);
    gate.note(&window, true);
    EXPECT_EQ(cursor.count(), 0);  // the first hidden answer only opens the spell
    ASSERT_TRUE(cursor.wait(30000));
    EXPECT_EQ(cursor.first().first().value<CursorState>(), CursorState::Hidden);
}

TEST(OverlayVisibilityGateTest, NotifiesOnlyBetweenNoneAndSomeAndDropsDeadParties) {
    OverlayVisibilityGate gate;
    int calls = 0;
    int survivor_calls = 0;
    auto owner = std::make_unique<QObject>();
    QObject survivor_owner;
    gate.subscribe(owner.get(), [&] {
        ++calls;
        throw std::runtime_error("a failing subscriber does not stop the others");
    });
    gate.subscribe(&survivor_owner, [&] { ++survivor_calls; });

    auto first = std::make_unique<QObject>();
    QObject second;
    gate.note(first.get(), true);
    gate.note(&second, true);  // one already visible: no notification
    gate.note(&second, true);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(survivor_calls, 1);

    // A destroyed window drops out silently.
    gate.note(&second, false);
    EXPECT_EQ(survivor_calls, 1);
    first.reset();
    EXPECT_FALSE(gate.any_visible());

    owner.reset();
    gate.note(&second, true);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(survivor_calls, 2);
}

}  // namespace
}  // namespace pet::overlay
