// Do-not-disturb over a fake clock: durations, the held-back queue, the
// report cycle that never loses a report, and a ticker that runs only while
// quiet or while its report is undelivered.
#include <gtest/gtest.h>

#include "pet/app/quiet_state.h"
#include "pet/app/quiet_ticker.h"

namespace pet::app {
namespace {

struct FakeClock {
    double now = 1000.0;
    QuietState::Clock clock() {
        return [this] { return now; };
    }
};

TEST(QuietState, DurationsAreNormalisedAndARestartReplacesTheRemainder) {
    const struct {
        Json minutes;
        int runs;
    } cases[] = {{45, 30}, {50, 60}, {0, 30}, {-5, 30}, {"text", 30}, {Json(), 30}, {120, 120}};
    for (const auto& c : cases) {
        FakeClock time;
        QuietState state(time.clock());
        EXPECT_EQ(state.start(c.minutes), c.runs * 60.0) << c.minutes.dump();
        EXPECT_EQ(state.started_minutes(), c.runs);
    }
    FakeClock time;
    QuietState state(time.clock());
    state.start(30);
    time.now += 600;
    state.start(60);
    EXPECT_EQ(state.started_minutes(), 60);
    EXPECT_EQ(state.remaining_seconds(), 3600.0);
}

TEST(QuietState, RemainingLabels) {
    const struct {
        double seconds;
        const char* label;
    } cases[] = {{754, "12:34"}, {3723, "1:02:03"}, {0, "00:00"}, {-3, "00:00"}, {59.9, "00:59"}};
    for (const auto& c : cases) {
        EXPECT_EQ(format_remaining(c.seconds), QString::fromUtf8(c.label)) << c.seconds;
    }
    FakeClock time;
    QuietState state(time.clock());
    state.start(120);
    time.now += 7200 - 3723;
    EXPECT_EQ(state.remaining_label(), QStringLiteral("1:02:03"));
    time.now += 4000;
    EXPECT_EQ(state.remaining_label(), QStringLiteral("00:00"));
    EXPECT_FALSE(state.manual_active());
    EXPECT_EQ(state.started_minutes(), 0);
}

TEST(QuietState, TheHeldBackQueueKeepsTheLatestTwentyCutToSixtyCharacters) {
    QuietState state;
    for (int i = 0; i < 25; ++i) {
        state.remember(QStringLiteral("提醒 %1").arg(i));
    }
    state.remember(QStringLiteral("   "));
    state.remember(QString(100, QChar('x')));
    const QStringList kept = state.drain();
    ASSERT_EQ(kept.size(), 20);
    EXPECT_EQ(kept.front(), QStringLiteral("提醒 6"));
    EXPECT_EQ(kept.back(), QString(60, QChar('x')));
}

TEST(QuietState, AReportIsGivenAgainUntilAcknowledgedAndAnEmptyPeriodEndsIdle) {
    FakeClock time;
    QuietState state(time.clock());
    state.start(15);
    state.remember(QStringLiteral("喝水"));
    EXPECT_FALSE(state.take_report()) << "no report while quiet holds";
    time.now += 15 * 60;
    ASSERT_TRUE(state.take_report());
    // No pet could show it: the same texts come again, with later ones.
    state.remember(QStringLiteral("站起来走走"));
    const auto again = state.take_report();
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, (QStringList{QStringLiteral("喝水"), QStringLiteral("站起来走走")}));
    state.ack_report();
    EXPECT_FALSE(state.take_report());
    EXPECT_EQ(state.pending_count(), 0);

    state.start(15);
    EXPECT_TRUE(state.end_now());
    const auto empty = state.take_report();
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isEmpty());
    state.ack_report();
    EXPECT_FALSE(state.report_pending());
    EXPECT_FALSE(state.take_report());
}

TEST(QuietState, FullScreenCountsOnlyWithTheSwitchAndIsReportedEvenWhenBrief) {
    QuietState state;
    int told = 0;
    const auto id = state.add_listener([&told] { ++told; });
    state.set_fullscreen(true);
    state.set_fullscreen(true);
    EXPECT_EQ(told, 1) << "an unchanged value tells nobody";
    EXPECT_TRUE(state.suppression_active(true));
    EXPECT_FALSE(state.suppression_active(false)) << "the flag follows, nothing is held";
    state.remember(QStringLiteral("会议提醒"));
    state.set_fullscreen(false);
    const auto report = state.take_report();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->size(), 1);
    state.remove_listener(id);
    state.set_fullscreen(true);
    EXPECT_EQ(told, 2);
}

TEST(QuietState, AFailingListenerDoesNotStopTheOthers) {
    QuietState state;
    bool second = false;
    state.add_listener([] { throw std::runtime_error("listener"); });
    state.add_listener([&second] { second = true; });
    state.start(15);
    EXPECT_TRUE(second);
}

TEST(QuietTicker, RunsOnlyWhileQuietOrWhileItsReportIsUndelivered) {
    FakeClock time;
    QuietState state(time.clock());
    QuietTicker ticker({}, &state);
    std::vector<QStringList> reports;
    bool delivered = false;
    QObject::connect(&ticker, &QuietTicker::ended, [&](const QStringList& texts) {
        reports.push_back(texts);
        if (texts.isEmpty() || delivered) {
            state.ack_report();
        }
    });
    EXPECT_FALSE(ticker.active()) << "no timer while idle";

    state.start(15);
    EXPECT_TRUE(ticker.active());
    state.remember(QStringLiteral("喝水"));
    ticker.poll();
    EXPECT_TRUE(reports.empty());

    time.now += 15 * 60;
    ticker.poll();  // no pet can show it
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(ticker.active()) << "an undelivered report is retried";
    delivered = true;
    ticker.poll();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1], QStringList{QStringLiteral("喝水")});
    ticker.poll();
    EXPECT_FALSE(ticker.active());
    EXPECT_EQ(reports.size(), 2u);

    // A brief full screen that held nothing ends without a summary text.
    state.set_fullscreen(true);
    EXPECT_TRUE(ticker.active());
    state.set_fullscreen(false);
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_TRUE(reports[2].isEmpty());
    ticker.poll();
    EXPECT_FALSE(ticker.active());

    ticker.stop();
    ticker.stop();
    state.start(15);
    EXPECT_FALSE(ticker.active()) << "a stopped ticker no longer listens";
}

}  // namespace
}  // namespace pet::app
