#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cmath>
#include <memory>
#include <vector>

#include "pet/media/frame_timer.h"
#include "tests/support/fake_clock.h"

namespace pet::media {
namespace {

using testing::FakeClock;

// Runs the event loop until `done` or two seconds passed.
template <class Done>
bool spin_until(Done done) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 2000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return done();
}

struct PulsedTimers : ::testing::Test {
    FakeClock clock{10.0};
    FramePulseClock previous;

    void SetUp() override { previous = set_frame_pulse_clock(clock.fn()); }
    void TearDown() override {
        end_frame_pulse();
        set_frame_pulse_clock(previous);
    }
    // One pulse every `period_ms` for `count` pulses.
    void pulse_for(int count, int period_ms) {
        for (int i = 0; i < count; ++i) {
            clock.advance(period_ms / 1000.0);
            frame_pulse(period_ms);
        }
    }
};

TEST_F(PulsedTimers, TimeoutsFallOnTheNearestPulseAndKeepTheirRate) {
    std::vector<double> fired;
    FrameTimer timer(nullptr, [&] { fired.push_back(clock.now() * 1000.0); });
    timer.setInterval(42);
    frame_pulse(16);
    const double started = clock.now() * 1000.0;
    timer.start();
    pulse_for(250, 16);  // 4 s

    ASSERT_GE(fired.size(), 2u);
    // Timeout k is due at started + 42 k; its pulse is at most half a
    // pulse early and less than half a pulse late.
    for (std::size_t k = 0; k < fired.size(); ++k) {
        const double due = started + 42.0 * double(k + 1);
        EXPECT_LE(std::abs(fired[k] - due), 8.0 + 1e-6) << "timeout " << k;
    }
    EXPECT_EQ(fired.size(), std::size_t(4000 / 42));

    // A stopped timer stays silent; a restart counts from now.
    timer.stop();
    fired.clear();
    pulse_for(10, 16);
    EXPECT_TRUE(fired.empty());
    timer.start();
    pulse_for(2, 16);
    EXPECT_TRUE(fired.empty());
    pulse_for(1, 16);
    EXPECT_EQ(fired.size(), 1u);
}

TEST_F(PulsedTimers, ATimeoutMayStopOrDeleteATimerDueAtTheSamePulse) {
    int first_fired = 0;
    int second_fired = 0;
    std::unique_ptr<FrameTimer> second;
    FrameTimer first(nullptr, [&] {
        ++first_fired;
        second.reset();
    });
    second = std::make_unique<FrameTimer>(nullptr, [&] { ++second_fired; });
    frame_pulse(16);
    first.setInterval(30);
    second->setInterval(30);
    first.start();
    second->start();
    pulse_for(2, 16);
    EXPECT_EQ(first_fired, 1);
    EXPECT_EQ(second_fired, 0);
}

TEST_F(PulsedTimers, SlowPulsesDoNotRunFrameTimers) {
    int fired = 0;
    FrameTimer timer(nullptr, [&] { ++fired; });
    timer.setInterval(10);
    frame_pulse(16);
    timer.start();
    EXPECT_TRUE(frame_pulse_running());
    clock.advance(0.25);
    frame_pulse(250);
    EXPECT_FALSE(frame_pulse_running());
    EXPECT_EQ(fired, 0);
}

// The real clock from here: the timers' own Qt timers run.
TEST(FrameTimer, WithoutAPulseItIsARepeatingTimerOfItsOwn) {
    int fired = 0;
    FrameTimer timer(nullptr, [&] { ++fired; });
    timer.setInterval(5);
    timer.start();
    EXPECT_TRUE(spin_until([&] { return fired >= 3; }));
    timer.stop();
    const int stopped_at = fired;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 50) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    EXPECT_EQ(fired, stopped_at);
}

TEST(FrameTimer, ATimerWhosePulsesStoppedGoesOnByItself) {
    int fired = 0;
    FrameTimer timer(nullptr, [&] { ++fired; });
    timer.setInterval(5);
    frame_pulse(16);
    timer.start();
    // Nobody pulses again: within one and a half periods the pulse counts
    // as gone and the timer runs on its own.
    EXPECT_TRUE(spin_until([&] { return fired >= 3; }));
    EXPECT_FALSE(frame_pulse_running());
}

}  // namespace
}  // namespace pet::media
